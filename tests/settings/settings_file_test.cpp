// Settings files are small regular files: what is not one is named, and is
// never read without end; JSON numbers beyond the double range are errors
// at their line and column, like syntax errors, and so are keys given twice;
// integers beyond their range are never wrapped.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "peq_settings/convert.hpp"
#include "peq_settings/settings.hpp"

namespace fs = std::filesystem;

namespace {

fs::path scratch() {
    const auto *info = testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::path(PEQ_SETTINGS_SCRATCH) /
                         (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string first_error(const std::string &path,
                        peq_settings::FileKind kind = peq_settings::FileKind::automatic) {
    const auto r = peq_settings::read_settings_file(path, kind);
    return r.errors.empty() ? "(no error)" : r.errors[0].str();
}

TEST(SettingsFile, OnlySmallRegularFiles) {
    const auto dir = scratch();
    const std::string big = (dir / "big.json").string();
    {
        std::ofstream out(big);
        out << "{\"scene\": 1, \"description\": \"";
        out << std::string(2 << 20, 'x') << "\"}\n";
    }
    const std::string fifo = (dir / "pipe.txt").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(first_error(big), big + " is larger than 1 MiB: not a settings file");
    EXPECT_EQ(first_error(dir.string()), dir.string() + " is a directory");
    EXPECT_EQ(first_error("/dev/zero", peq_settings::FileKind::config),
              "/dev/zero is a character device, not a settings file");
    EXPECT_EQ(first_error(fifo), fifo + " is a FIFO, not a settings file");
    EXPECT_NE(first_error((dir / "gone.json").string())
                  .find("gone.json cannot be opened for reading: No such file"),
              std::string::npos);

    // Exactly 1 MiB is still a settings file.
    const std::string edge = (dir / "edge.json").string();
    {
        std::string body = "{\"scene\": 1, \"description\": \"";
        body += std::string(peq_settings::max_settings_file_bytes - body.size() - 3, 'x') + "\"}\n";
        ASSERT_EQ(body.size(), peq_settings::max_settings_file_bytes);
        std::ofstream(edge) << body;
    }
    EXPECT_TRUE(peq_settings::read_settings_file(edge).ok()) << first_error(edge);
}

TEST(SettingsFile, JsonNumbersOutOfRangeNameTheirPlace) {
    struct Bad {
        const char *text, *message;
    };
    for (const Bad &b : {Bad{"{\n  \"scene\": 1,\n  \"master_gain_db\": 1e999\n}\n",
                             "n.json:3:21: invalid JSON: the number 1e999 is out of range"},
                         Bad{"{\"groups\": [{\"bands\": [{\"type\": \"peak\", \"freq_hz\": -2e400, "
                             "\"gain_db\": 1, \"q\": 1}]}]}",
                             "n.json:1:52: invalid JSON: the number -2e400 is out of range"},
                         Bad{"{\n\"scene\": 1,\n\"master_gain_db\": NaN}",
                             "n.json:3:19: invalid JSON: NaN is not a number"},
                         Bad{"{\"scene\": 1, \"master_gain_db\": -Infinity}",
                             "n.json:1:33: invalid JSON: Infinity is not a number"}}) {
        SCOPED_TRACE(b.text);
        const auto r = peq_settings::read_config(b.text, "n.json");
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_EQ(r.errors[0].str().rfind(b.message, 0), 0u) << r.errors[0].str();
    }
    // Finite but far out of range: an error at its path, never a record value.
    const auto huge = peq_settings::read_config(
        R"({"groups": [{"bands": [{"type": "peak", "freq_hz": 1e300, "gain_db": -1e20, "q": 1}]}]})",
        "h.json");
    ASSERT_EQ(huge.errors.size(), 2u);
    EXPECT_EQ(huge.errors[0].str(),
              "h.json: /groups/0/bands/0/freq_hz: frequency 1e+300 Hz is out of range: accepted "
              "from 1 Hz to below half the sampling rate");
    EXPECT_EQ(huge.errors[1].where.json_path, "/groups/0/bands/0/gain_db");
    std::vector<peq_settings::Diagnostic> stream;
    peq_settings::check_stream(huge.settings, 48000, 2, stream);
    EXPECT_TRUE(stream.empty()) << "reported once";
    // A string that looks like a huge number is no number.
    const auto ok = peq_settings::read_config(R"({"name": "1e999", "scene": 2})", "n.json");
    EXPECT_TRUE(ok.ok());
}

// A key given twice would lose a value without a word: an error at the
// second key naming the first. Integers beyond 64 bits are out of range,
// never read as their 64-bit remainder.
TEST(SettingsFile, DuplicateKeysAndWideIntegersAreErrors) {
    struct Bad {
        const char *text, *message;
    };
    for (const Bad &b :
         {Bad{"{\"scene\": 1,\n \"scene\": 2}",
              "d.json:2:2: duplicate key \"scene\": given before at line 1, column 2"},
          Bad{"{\"scene\": 1, \"sc\\u0065ne\": 2}",
              "d.json:1:14: duplicate key \"scene\": given before at line 1, column 2"},
          Bad{"{\"groups\": [{\"bands\": [{\"type\": \"peak\", \"type\": \"lowshelf\", "
              "\"freq_hz\": 1, \"gain_db\": 1}]}]}",
              "d.json:1:41: duplicate key \"type\": given before at line 1, column 25"},
          Bad{"{\"scene\": 1, \"max_updates\": 18446744073709551615}",
              "d.json: /max_updates: \"max_updates\" must be a whole number from -1 to 80"},
          Bad{"{\"scene\": 1, \"max_updates\": 9223372036854775808}",
              "d.json: /max_updates: \"max_updates\" must be a whole number from -1 to 80"},
          Bad{"{\"scene\": 1, \"max_updates\": -9223372036854775809}",
              "d.json: /max_updates: \"max_updates\" must be a whole number from -1 to 80"},
          Bad{"{\"scene\": 18446744073709551617}",
              "d.json: /scene: \"scene\" must be a whole number from 1 to 22"},
          Bad{"{\"scene\": 1, \"channels\": [18446744073709551614]}",
              "d.json: /channels/0: must be channel numbers (1 is the first channel) from 1 to "
              "8"}}) {
        SCOPED_TRACE(b.text);
        const auto r = peq_settings::read_config(b.text, "d.json");
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_EQ(r.errors[0].str().rfind(b.message, 0), 0u) << r.errors[0].str();
    }
    // The parser would end the text at a NUL byte and drop the rest unseen.
    const auto nul = peq_settings::read_config(
        std::string_view("{\"scene\": 1}\n\0{\"scene\": 2, \"scene\": 3}", 38), "d.json");
    ASSERT_EQ(nul.errors.size(), 1u);
    EXPECT_EQ(nul.errors[0].str(), "d.json:2:1: invalid JSON: a NUL byte; a settings file is text");
    // The same key in two objects, in a comment or in a string is no
    // duplicate.
    for (const char *ok :
         {"{\"groups\": [{\"name\": \"a\", \"bands\": [{\"type\": \"lowshelf\", \"freq_hz\": 80, "
          "\"gain_db\": 1}]},\n"
          "            {\"name\": \"a\", \"bands\": [{\"type\": \"lowshelf\", \"freq_hz\": 90, "
          "\"gain_db\": 1}]}]}",
          "{\"scene\": 1 /* \"scene\": 2 */, // \"scene\": 3\n \"name\": \"\\\"scene\\\": 4\"}",
          "{\"scene\": 1, \"max_updates\": 80}"}) {
        const auto r = peq_settings::read_config(ok, "ok.json");
        EXPECT_TRUE(r.ok()) << ok << ": " << r.errors[0].str();
    }
}

// Zero-phase custom gains go to the record halved, so that the two passes
// add up to the configured gain; a gain whose half the record cannot hold
// is reported with what is delivered.
// Names are bytes; text that must be UTF-8 gets each byte of an invalid
// sequence, and each control character, as U+FFFD (the sequences by the
// Unicode table of well-formed UTF-8).
TEST(SettingsFile, PrintableUtf8ReplacesWhatIsNotText) {
    const std::string r = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain.txt", "plain.txt"},
        {"r\xC3\xA9ponse \xE2\x82\xAC \xF0\x9F\x8E\xB5",
         "r\xC3\xA9ponse \xE2\x82\xAC \xF0\x9F\x8E\xB5"},  // é € 🎵
        {"r\xE9ponse", "r" + r + "ponse"},                 // Latin-1 é
        {"\xC0\x80", r + r},                               // overlong NUL
        {"\xE0\x80\xAF", r + r + r},                       // overlong '/'
        {"\xED\xA0\x80", r + r + r},                       // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},               // beyond U+10FFFF
        {"cut \xE2\x82", "cut " + r + r},                  // a sequence cut short
        {"two\nlines\t\x7F", "two" + r + "lines" + r + r},
    };
    for (const auto &[in, want] : cases) EXPECT_EQ(peq_settings::printable_utf8(in), want) << in;
}

TEST(SettingsFile, ZeroPhaseCustomGainsAreSentHalved) {
    const auto r = peq_settings::read_config(
        R"({"zero_phase": true, "groups": [{"bands": [{"type": "peak", "freq_hz": 1000, "gain_db": 6, "q": 1},
            {"type": "peak", "freq_hz": 2000, "gain_db": -3.1, "q": 1}]}]})",
        "zp.json");
    ASSERT_TRUE(r.ok());
    const auto delivered =
        peq_settings::to_record(r.settings, 2, peq_settings::ZeroPhaseGains::delivered);
    const auto written =
        peq_settings::to_record(r.settings, 2, peq_settings::ZeroPhaseGains::as_written);
    EXPECT_EQ(delivered.bands[0][0].gain, 30);
    EXPECT_EQ(delivered.bands[0][1].gain, -16);  // -1.55 dB to -1.6: -3.2 dB delivered
    EXPECT_EQ(written.bands[0][0].gain, 60);
    const auto w = peq_settings::zero_phase_gain_warnings(r.settings);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NE(w[0].str().find("zp.json: /groups/0/bands/1/freq_hz"), std::string::npos)
        << w[0].str();
    EXPECT_NE(w[0].message.find("-3.1 dB is delivered as -3.2 dB"), std::string::npos)
        << w[0].message;
    // Scenes keep the library's own halving; outside zero-phase nothing changes.
    auto scene = r.settings;
    scene.scene = 4;
    EXPECT_TRUE(peq_settings::zero_phase_gain_warnings(scene).empty());
    auto rt = r.settings;
    rt.zero_phase = false;
    EXPECT_EQ(
        peq_settings::to_record(rt, 2, peq_settings::ZeroPhaseGains::delivered).bands[0][1].gain,
        -31);
}

}  // namespace
