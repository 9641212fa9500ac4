// Equalizer APO text as users have it: a byte-order mark and CRLF, Include
// files (and their cycles), Device lines, commands the equalizer cannot
// realise, files that hold no equalizer settings at all, GraphicEQ lines,
// and the preamp the gain stage actually applies.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "cookbook_reference.hpp"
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

void write(const fs::path &p, const std::string &bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

bool has(const std::vector<peq_settings::Diagnostic> &list, const std::string &text) {
    for (const auto &d : list)
        if (d.str().find(text) != std::string::npos) return true;
    return false;
}

std::string all(const peq_settings::Result &r) {
    std::string s;
    for (const auto *list : {&r.errors, &r.warnings, &r.notes})
        for (const auto &d : *list) s += d.str() + "\n";
    return s;
}

// Notepad's UTF-8 with a byte-order mark and CRLF line ends: the first line
// is read like any other.
TEST(ImportFormat, ByteOrderMarkAndCrlf) {
    const auto dir = scratch();
    write(dir / "bom.txt",
          "\xef\xbb\xbfPreamp: -8.0 dB\r\nFilter 1: ON PK Fc 1000 Hz Gain 6.0 dB Q 1.0\r\n");
    const auto r = peq_settings::read_settings_file((dir / "bom.txt").string(),
                                                    peq_settings::FileKind::import);
    ASSERT_TRUE(r.ok()) << all(r);
    EXPECT_DOUBLE_EQ(r.settings.master_gain_db, -8.0);
    ASSERT_EQ(r.settings.groups.at(0).bands.size(), 1u);
    EXPECT_FALSE(has(r.warnings, "line ignored")) << all(r);
}

TEST(ImportFormat, IncludeIsReadRelativeToTheIncludingFile) {
    const auto dir = scratch();
    fs::create_directories(dir / "eq" / "speakers");
    write(dir / "eq" / "config.txt",
          "Preamp: -4 dB\nInclude: speakers/left.txt\nChannel: all\nFilter: ON HSC Fc 10000 Hz "
          "Gain -2 dB\n");
    write(dir / "eq" / "speakers" / "left.txt",
          "\xef\xbb\xbf"
          "Channel: L\r\nFilter: ON PK Fc 100 Hz Gain 3 dB Q 2\r\n");
    const auto r = peq_settings::read_settings_file((dir / "eq" / "config.txt").string(),
                                                    peq_settings::FileKind::import);
    ASSERT_TRUE(r.ok()) << all(r);
    const auto &s = r.settings;
    ASSERT_GE(s.channel_group.size(), 2u);
    // The left channel runs the included peak and the shelf; the right the shelf only.
    EXPECT_EQ(s.groups.at(static_cast<size_t>(s.channel_group[0])).bands.size(), 2u);
    EXPECT_EQ(s.groups.at(static_cast<size_t>(s.channel_group[1])).bands.size(), 1u);
    EXPECT_NE(
        s.groups.at(static_cast<size_t>(s.channel_group[0])).bands[0].where.file.find("left.txt"),
        std::string::npos);
}

TEST(ImportFormat, IncludeCycleIsAnErrorNamingTheLine) {
    const auto dir = scratch();
    write(dir / "a.txt", "Filter: ON PK Fc 100 Hz Gain 3 dB Q 2\nInclude: b.txt\n");
    write(dir / "b.txt", "# back to the start\nInclude: a.txt\n");
    const auto r =
        peq_settings::read_settings_file((dir / "a.txt").string(), peq_settings::FileKind::import);
    ASSERT_EQ(r.errors.size(), 1u) << all(r);
    EXPECT_NE(r.errors[0].str().find("b.txt:2:1: Include cycle"), std::string::npos) << all(r);
    const auto missing =
        peq_settings::read_import("Include: nowhere.txt\n", (dir / "c.txt").string());
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_NE(missing.errors[0].str().find("c.txt:1:1: Include: "), std::string::npos)
        << all(missing);
}

// A WAV file, or any text without a single equalizer line, is no EQ: one
// error, not a flat equalizer and thousands of warnings.
TEST(ImportFormat, FilesWithoutEqualizerSettings) {
    const auto dir = scratch();
    std::string wav("RIFF\x24\x08\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x80\xbb\x00\x00",
                    28);
    for (int i = 0; i < 4000; ++i) wav += static_cast<char>((i * 37) & 0xff);
    write(dir / "good.wav", wav);
    write(dir / "notes.txt", "Shopping list:\nmilk\neggs\n");
    for (const char *name : {"good.wav", "notes.txt"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        const auto r = peq_settings::read_settings_file(path, peq_settings::FileKind::import);
        ASSERT_EQ(r.errors.size(), 1u) << all(r);
        EXPECT_EQ(r.errors[0].str().rfind("no equalizer settings in " + path, 0), 0u) << all(r);
        EXPECT_TRUE(r.warnings.empty()) << all(r);
    }
}

// Device lines are noted and ignored; commands the equalizer cannot realise
// are errors at their line.
TEST(ImportFormat, DeviceNotedOtherCommandsRefused) {
    const std::string text =
        "Device: Speakers High Definition Audio Device\n"
        "Filter: ON PK Fc 100 Hz Gain 3 dB Q 2\n"
        "Copy: L=R\n"
        "Delay: 10 ms\n"
        "Convolution: room.wav\n"
        "Eval: x = 1\n";
    const auto r = peq_settings::read_import(text, "cmds.txt");
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_NE(r.notes[0].str().find("cmds.txt:1:1: Device line ignored"), std::string::npos);
    ASSERT_EQ(r.errors.size(), 4u) << all(r);
    const char *expect[] = {"cmds.txt:3:1: the Equalizer APO command Copy cannot be realised",
                            "cmds.txt:4:1: the Equalizer APO command Delay",
                            "cmds.txt:5:1: the Equalizer APO command Convolution",
                            "cmds.txt:6:1: the Equalizer APO command Eval"};
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(r.errors[static_cast<size_t>(i)].str().find(expect[i]), std::string::npos)
            << all(r);
}

// The gain stage takes 6 dB of headroom in 0.5 dB steps toward 0 dB: a
// preamp it moves by 0.05 dB or more is noted with the device's level (the
// tool delivers an import's preamp as written); a config's master gain so
// moved is a warning.
TEST(ImportFormat, PreampNoteGivesTheDevicesLevel) {
    const auto moved = peq_settings::read_import(
        "Preamp: -6.1 dB\nFilter: ON PK Fc 100 Hz Gain 3 dB Q 2\n", "p.txt");
    EXPECT_TRUE(
        has(moved.notes, "p.txt:1:9: preamp -6.1 dB: the device's gain stage applies -12.0 dB"))
        << all(moved);
    EXPECT_TRUE(has(moved.notes, "the tool delivers -6.1 dB after the library")) << all(moved);
    EXPECT_TRUE(moved.warnings.empty()) << all(moved);
    EXPECT_TRUE(moved.settings.master_gain_is_preamp);
    const auto exact = peq_settings::read_import(
        "Preamp: -6.5 dB\nFilter: ON PK Fc 100 Hz Gain 3 dB Q 2\n", "p.txt");
    EXPECT_FALSE(has(exact.notes, "gain stage applies")) << all(exact);
    const auto config =
        peq_settings::read_config(R"({"scene": 3, "master_gain_db": -6.1})", "c.json");
    EXPECT_TRUE(
        has(config.warnings, "c.json: /master_gain_db: master gain -6.1 dB is applied as -12.0 dB"))
        << all(config);
    EXPECT_FALSE(config.settings.master_gain_is_preamp);
}

// Malformed filter lines: each problem at its column.
TEST(ImportFormat, FilterLineProblems) {
    struct Bad {
        const char *line, *message;
    };
    for (const Bad &b :
         {Bad{"Filter: ON PK Fc 100 Hz Gain 3 dB Q 1 BW Oct 1", "give Q or BW Oct, not both"},
          Bad{"Filter: ON LSC Fc 100 Hz Gain 3 dB BW Oct 1", "a shelf takes Q or a slope"},
          Bad{"Filter: ON LSC 12dB Fc 100 Hz Gain 3 dB Q 1", "give a slope or Q, not both"},
          Bad{"Filter: ON PK 12dB Fc 100 Hz Gain 3 dB Q 1", "belongs to shelves"},
          Bad{"Filter: ON LS 0dB Fc 100 Hz Gain 3 dB", "the slope must be above 0 dB"},
          Bad{"Filter: ON PK Fc 100 Hz Gain 3 dB Q 1 Q 2", "Q is given twice"},
          Bad{"Filter: ON HP Fc 30 Hz", "(high-pass) cannot be realised"},
          Bad{"Filter: ON PK Fc 100 Hz Gain 3 dB BW/60 12", "BW/60"}}) {
        SCOPED_TRACE(b.line);
        const auto r = peq_settings::read_import(b.line, "f.txt");
        EXPECT_TRUE(has(r.errors, b.message)) << all(r);
    }
}

// AutoEQ's GraphicEQ.txt through --import: the curve is fitted with bands.
TEST(ImportFormat, GraphicEqLineIsFitted) {
    // A cookbook peak of +4 dB, Q 1.5 at 2 kHz, as AutoEQ samples a curve.
    const peq::test::CookbookRef peak{peq::test::CookbookRef::peak, 2000, 4, 1.5};
    std::string line = "GraphicEQ: ";
    for (double f = 20; f < 20000; f *= 1.06) {
        char b[64];
        std::snprintf(b, sizeof b, "%s%.0f %.2f", f == 20 ? "" : "; ", f,
                      peq::test::cookbook_db(peak, 48000, f));
        line += b;
    }
    const auto r = peq_settings::read_import(line + "\n", "GraphicEQ.txt", 48000);
    ASSERT_TRUE(r.ok()) << all(r);
    const auto &g = r.settings.groups.at(0);
    ASSERT_TRUE(g.target.has_value());
    ASSERT_FALSE(g.bands.empty());
    EXPECT_LE(g.residual_db, 0.1) << all(r);
    EXPECT_TRUE(has(r.notes, "fitted with")) << all(r);
    for (double f : peq::test::judged_frequencies(48000, 300)) {
        double ours = 0;
        for (const auto &b : g.bands)
            ours += peq::test::words_db(peq_settings::to_record_band(b), 48000, f);
        // The points are rounded to 0.01 dB and interpolated between.
        EXPECT_NEAR(ours, peq::test::cookbook_db(peak, 48000, f), 0.12) << f;
    }
}

// Include fans out: 12 files each including the next four times would read
// 4^11 files. The reading stops at the bound with one error; a file
// included a few times is read each time.
TEST(ImportFormat, IncludeFanOutIsBounded) {
    const auto dir = scratch();
    for (int i = 0; i < 12; ++i) {
        std::string text = "Filter: ON PK Fc " + std::to_string(100 + i) + " Hz Gain 1 dB Q 2\n";
        if (i < 11)
            for (int k = 0; k < 4; ++k) text += "Include: f" + std::to_string(i + 1) + ".txt\n";
        write(dir / ("f" + std::to_string(i) + ".txt"), text);
    }
    const auto r =
        peq_settings::read_settings_file((dir / "f0.txt").string(), peq_settings::FileKind::import);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(std::count_if(r.errors.begin(), r.errors.end(),
                            [](const auto &d) {
                                return d.message.find("Include: more than 256 files") == 0;
                            }),
              1)
        << all(r);

    write(dir / "eq.txt", "Preamp: -3 dB\n");
    write(dir / "top.txt",
          "Include: eq.txt\nInclude: eq.txt\nInclude: eq.txt\nFilter: ON PK Fc 100 Hz Gain 1 dB Q "
          "2\n");
    const auto three = peq_settings::read_settings_file((dir / "top.txt").string(),
                                                        peq_settings::FileKind::import);
    ASSERT_TRUE(three.ok()) << all(three);
    EXPECT_DOUBLE_EQ(three.settings.master_gain_db, -9.0);

    // The lines of included files are bounded too: 3 x 40,000 lines.
    std::string blank(40000, '\n');
    write(dir / "long.txt", blank + "Preamp: -1 dB\n");
    write(dir / "lines.txt", "Include: long.txt\nInclude: long.txt\nInclude: long.txt\n");
    const auto lines = peq_settings::read_settings_file((dir / "lines.txt").string(),
                                                        peq_settings::FileKind::import);
    EXPECT_TRUE(has(lines.errors, "lines.txt:3:1: Include: more than 100000 included lines in all"))
        << all(lines);
}

// GraphicEQ lines on the same channels add up: beyond +-60 dB the sum is
// refused (three lines of +60 dB), within it the sum is the target.
TEST(ImportFormat, GraphicEqLinesAddUpWithinTheLimit) {
    const std::string flat60 = "GraphicEQ: 20 60; 20000 60\n";
    const auto r = peq_settings::read_import(flat60 + flat60 + flat60, "three.txt");
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(
        has(r.errors,
            "three.txt:1:1: 3 GraphicEQ lines on the same channels add up to +180.0 dB at 20.0 Hz"))
        << all(r);
    const auto ok = peq_settings::read_import(
        "GraphicEQ: 20 2; 20000 2\nGraphicEQ: 20 1.5; 20000 1.5\n", "two.txt");
    ASSERT_TRUE(ok.ok()) << all(ok);
    ASSERT_TRUE(ok.settings.groups.at(0).target.has_value());
    EXPECT_DOUBLE_EQ(ok.settings.groups[0].target->at(1000), 3.5);
}

// Counting a channel's filters stays linear: 35,000 filter lines give one
// error for the eleventh filter, not a quadratic count (the bench measures
// the time).
TEST(ImportFormat, ManyFilterLinesGiveOneError) {
    std::string text;
    for (int i = 0; i < 35000; ++i)
        text += "Filter " + std::to_string(i + 1) + ": ON PK Fc 1000 Hz Gain -3 dB Q 1\n";
    const auto r = peq_settings::read_import(text, "many.txt");
    ASSERT_EQ(r.errors.size(), 1u) << all(r).substr(0, 500);
    EXPECT_TRUE(has(r.errors, "many.txt:11:15: more than 10 filters")) << all(r).substr(0, 500);
}

// A line that cannot be read does not stop the fit of the others: the
// shelf the library cannot follow is reported with the parse error.
TEST(ImportFormat, EveryProblemOfTheFileIsReported) {
    const auto r = peq_settings::read_import(
        "Filter 1: ON PK Fc 1000 Hz Gain x dB Q 1\nFilter 2: ON HSC Fc 3000 Hz Gain -6 dB Q 3\n",
        "both.txt");
    ASSERT_EQ(r.errors.size(), 2u) << all(r);
    EXPECT_TRUE(has(r.errors, "both.txt:1:")) << all(r);
    EXPECT_TRUE(
        has(r.errors, "both.txt:2:21: HSC Fc 3000 Hz Gain -6 dB Q 3: the library's shelves"))
        << all(r);
}

}  // namespace
