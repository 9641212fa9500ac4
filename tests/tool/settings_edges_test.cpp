// Settings at the edges of what the tool reads, as a user meets them: bad
// scripts and configs each named with the accepted range (times too late
// for a frame index, integers beyond 64 bits, keys given twice), one rule
// for the sampling rate of a file whatever the settings, and a script's
// cookbook config fitted at the audio's rate, measured against the cookbook
// formula written out in the test.
#include <cmath>
#include <complex>
#include <fstream>
#include <string>
#include <vector>

#include "cookbook_reference.hpp"
#include "tool_support.hpp"

namespace tool_test {
namespace {

struct BadFile {
    const char *name;
    const char *text;
    const char *args;  // run in a folder with in.wav (48 kHz) and the file
    const char *message;
};

void PrintTo(const BadFile &c, std::ostream *os) {
    *os << c.name;
}

class BadSettings : public testing::TestWithParam<BadFile> {};

TEST_P(BadSettings, AreRefusedWithTheirPlace) {
    const auto &c = GetParam();
    const fs::path dir = scratch();
    write_audio(dir / "in.wav", noise_audio(1, 2000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    std::ofstream(dir / "f.json") << c.text;
    const ToolRun r = peq(c.args, dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.wav"));
}

constexpr const char *script_run = "process in.wav out.wav --scene 5 --script f.json";

INSTANTIATE_TEST_SUITE_P(
    Tool, BadSettings,
    testing::Values(
        // A time past what a frame index holds was a frame before the first.
        BadFile{"ScriptSecondsHuge", "[{\"seconds\": 1e300, \"scene\": 3}]", script_run,
                "f.json: /0/seconds: must be a time in seconds from 0 to 1000000000 (about 31 "
                "years); 1e+300 is not"},
        BadFile{"ScriptSecondsJustPast", "[{\"seconds\": 1000000000.5, \"scene\": 3}]", script_run,
                "f.json: /0/seconds: must be a time in seconds from 0 to 1000000000"},
        // 2^64 - 1 is no -1 (the whole sweep at once).
        BadFile{"ScriptMaxUpdatesU64", "[{\"frame\": 0, \"max_updates\": 18446744073709551615}]",
                script_run,
                "f.json: /0/max_updates: must be -1 (the whole sweep at once) or 1 to 80"},
        BadFile{"ScriptFrameU64", "[{\"frame\": 18446744073709551615, \"scene\": 3}]", script_run,
                "f.json: /0/frame: must be a frame index from 0 to 9223372036854775807"},
        BadFile{"ScriptSceneU64", "[{\"frame\": 0, \"scene\": 18446744073709551615}]", script_run,
                "f.json: /0/scene: must be 1 to 22"},
        BadFile{"ScriptChannelU64", "[{\"frame\": 0, \"channels\": [18446744073709551615]}]",
                script_run, "f.json: /0/channels: must be a list of channel numbers from 1 to 8"},
        BadFile{"ScriptRateU64", "[{\"frame\": 0, \"sample_rate\": 18446744073709551615}]",
                script_run,
                "f.json: /0/sample_rate: must be a sampling rate from 1000 to 768000 Hz"},
        BadFile{"ScriptDuplicateKey", "[{\"frame\": 0,\n  \"scene\": 3,\n  \"scene\": 4}]",
                script_run,
                "f.json:3:3: duplicate key \"scene\": given before at line 2, column 3"},
        BadFile{"ScriptInlineConfigDuplicateKey",
                "[{\"frame\": 0, \"config\": {\"scene\": 3, \"master_gain_db\": -3, "
                "\"master_gain_db\": 0}}]",
                script_run,
                "f.json:1:60: duplicate key \"master_gain_db\": given before at line 1, column 38"},
        BadFile{"ConfigMaxUpdatesU64", "{\"scene\": 5, \"max_updates\": 18446744073709551615}",
                "check f.json",
                "f.json: /max_updates: \"max_updates\" must be a whole number from -1 to 80"},
        BadFile{"ConfigSceneU64", "{\"scene\": 18446744073709551617}", "check f.json",
                "f.json: /scene: \"scene\" must be a whole number from 1 to 22"},
        BadFile{
            "ConfigChannelU64", "{\"scene\": 5, \"channels\": [1, 18446744073709551615]}",
            "check f.json",
            "f.json: /channels/1: must be channel numbers (1 is the first channel) from 1 to 8"},
        // Spelt another way, the same key.
        BadFile{"ConfigDuplicateEscapedKey",
                "{\"groups\": [{\"bands\": [{\"type\": \"peak\", \"freq_hz\": 100,\n"
                "  \"gain_db\": 3, \"q\": 1, \"\\u0071\": 2}]}]}",
                "process in.wav out.wav --config f.json",
                "f.json:2:25: duplicate key \"q\": given before at line 2, column 17"}),
    [](const auto &p) { return std::string(p.param.name); });

// The same key in different objects, or inside a string or a comment, is
// no duplicate; times up to the limit are taken.
TEST(SettingsEdges, KeysOncePerObjectAndTimesInRangeRun) {
    const fs::path dir = scratch();
    write_audio(dir / "in.wav", noise_audio(1, 4800, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    std::ofstream(dir / "s.json")
        << "[{\"frame\": 0, \"scene\": 3} /* \"scene\": 4 */,\n"
           " {\"seconds\": 1000000000, \"scene\": 4, \"x\": \"\\\"scene\\\":\"}]\n";
    const ToolRun r = peq("process in.wav out.wav --scene 5 --script s.json", dir);
    EXPECT_EQ(r.status, 1) << r.err;
    // Only the unknown key is a problem; the late time is accepted.
    EXPECT_NE(r.err.find("the script has 1 problem"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("s.json: /1/x: unknown key"), std::string::npos) << r.err;
    std::ofstream(dir / "t.json")
        << "[{\"frame\": 0, \"scene\": 3}, {\"seconds\": 1000000000, \"scene\": 4}]\n";
    const ToolRun ok = peq("process in.wav out.wav -q --scene 5 --script t.json", dir);
    EXPECT_EQ(ok.status, 0) << ok.err;
}

// A file whose rate the designs are not made for is refused whatever the
// settings: a scene as a config of bands, with the same message.
TEST(SettingsEdges, OneRateRuleForScenesAndConfigs) {
    const fs::path dir = scratch();
    std::ofstream(dir / "c.json")
        << "{\"groups\": [{\"bands\": [{\"type\": \"peak\", \"freq_hz\": 100, "
           "\"gain_db\": 3, \"q\": 1}]}]}\n";
    for (int rate : {1, 999, 768001, 1000000000}) {
        SCOPED_TRACE(rate);
        write_audio(dir / "in.wav", noise_audio(1, 2000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate));
        const std::string want = "in.wav: the file's sampling rate " + std::to_string(rate) +
                                 " Hz is out of range: accepted 1000 to 768000 Hz";
        for (const char *settings : {"--scene 5", "--config c.json"}) {
            const ToolRun r = peq(std::string("process in.wav out.wav ") + settings, dir);
            EXPECT_EQ(r.status, 1) << settings << ": " << r.err;
            EXPECT_NE(r.err.find(want), std::string::npos) << settings << ": " << r.err;
            EXPECT_FALSE(fs::exists(dir / "out.wav"));
        }
    }
    for (int rate : {1000, 768000}) {
        write_audio(dir / "in.wav", noise_audio(1, 2000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate));
        for (const char *settings : {"--scene 5", "--config c.json"}) {
            const ToolRun r = peq(std::string("process -q in.wav out.wav ") + settings, dir);
            EXPECT_EQ(r.status, 0) << rate << " " << settings << ": " << r.err;
        }
    }
}

// Level in dB of the tone at integer frequency f over a whole second: the
// DFT bin holds it alone when every tone has whole cycles in the window.
double tone_db(const std::vector<double> &x, size_t start, int rate, double f) {
    std::complex<double> s = 0;
    for (int n = 0; n < rate; ++n)
        s += x[start + static_cast<size_t>(n)] * std::polar(1.0, -2 * M_PI * f * n / rate);
    return 20 * std::log10(2 * std::abs(s) / rate);
}

// A script's inline config in the cookbook's terms, on a 44.1 kHz file:
// the high shelf lands where the cookbook formula at 44.1 kHz puts it, not
// where its curve at 48 kHz lies (tenths of a dB away at these tones).
TEST(SettingsEdges, ScriptCookbookConfigFollowsTheAudioRate) {
    const fs::path dir = scratch();
    const int rate = 44100;
    const std::vector<double> tones = {100, 4000, 8000, 11000, 13000, 15000, 18000};
    std::vector<double> x(static_cast<size_t>(rate) * 2);
    for (size_t n = 0; n < x.size(); ++n)
        for (double f : tones)
            x[n] += 0.05 * std::sin(2 * M_PI * f * static_cast<double>(n) / rate);
    for (const auto &[name, r] : {std::pair{"in.wav", rate}, std::pair{"first.wav", 48000}}) {
        SF_INFO info{};
        info.channels = 1;
        info.samplerate = r;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE *f = sf_open((dir / name).c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        sf_writef_double(f, x.data(), static_cast<sf_count_t>(x.size()));
        sf_close(f);
    }
    std::ofstream(dir / "s.json")
        << "[{\"frame\": 0, \"config\": {\"definition\": \"cookbook\", \"groups\": "
           "[{\"bands\": [{\"type\": \"highshelf\", \"freq_hz\": 12000, \"gain_db\": 6}]}]}}]\n";
    const peq::test::CookbookRef shelf{peq::test::CookbookRef::high_shelf, 12000, 6};
    double off_at_48k = 0;
    // Alone, and in a batch behind a 48 kHz file.
    for (const char *run :
         {"process -q in.wav out.wav", "process -q --out-dir od first.wav in.wav"}) {
        SCOPED_TRACE(run);
        const ToolRun r = peq(std::string(run) + " --scene 5 --script s.json", dir);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<double> y =
            read_doubles(dir / (fs::exists(dir / "od") ? "od/in.wav" : "out.wav"));
        ASSERT_EQ(y.size(), x.size());
        // Relative to the 100 Hz tone: the gain stage's level cancels.
        const size_t start = static_cast<size_t>(rate) / 2;
        const double ref = tone_db(y, start, rate, 100) - tone_db(x, start, rate, 100) -
                           peq::test::cookbook_db(shelf, rate, 100);
        for (double t : tones) {
            SCOPED_TRACE(t);
            const double measured = tone_db(y, start, rate, t) - tone_db(x, start, rate, t) - ref;
            EXPECT_NEAR(measured, peq::test::cookbook_db(shelf, rate, t), 0.02);
            // How far the shelf's curve at 48 kHz lies from that at 44.1 kHz.
            off_at_48k = std::max(off_at_48k, std::fabs(peq::test::cookbook_db(shelf, 48000, t) -
                                                        peq::test::cookbook_db(shelf, rate, t)));
        }
    }
    EXPECT_GT(off_at_48k, 0.1) << "the tones would not tell the two rates apart";
}

}  // namespace
}  // namespace tool_test
