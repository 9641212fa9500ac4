// What the tool tells the user: errors for numbers that are not numbers,
// unknown commands and options, the output's format from its name (read
// back by ffprobe), cut inputs, warnings said once or not at all (--quiet),
// the summary on stderr, and the progress lines on a terminal.
#include "tool_support.hpp"

namespace tool_test {
namespace {

struct UsageCase {
    const char *name;
    const char *args;
    int status;
    const char *message;
};

void PrintTo(const UsageCase &c, std::ostream *os) {
    *os << c.name;
}

class UsageTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageTest, NamesTheProblem) {
    const auto &uc = GetParam();
    const fs::path dir = scratch();
    write_audio(dir / "in.wav", noise_audio(1, 2000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    std::ofstream(dir / "huge.json") << "[\n  {\"frame\": 0, \"master_gain_db\": 1e999}\n]\n";
    const ToolRun r = peq(uc.args, dir);
    EXPECT_EQ(r.status, uc.status) << r.err;
    EXPECT_NE((r.err + r.out).find(uc.message), std::string::npos) << r.err << r.out;
    EXPECT_FALSE(fs::exists(dir / "out.wav"));
}

INSTANTIATE_TEST_SUITE_P(
    Tool, UsageTest,
    testing::Values(
        UsageCase{"MasterGainNan", "process in.wav out.wav --scene 5 --master-gain nan", 2,
                  "--master-gain: 'nan' is not a number"},
        UsageCase{"MasterGainInf", "process in.wav out.wav --scene 5 --master-gain -inf", 2,
                  "--master-gain: '-inf' is out of range"},
        UsageCase{"MasterGainOverflow", "response --scene 5 --master-gain 1e999", 2,
                  "--master-gain: '1e999' is out of range"},
        UsageCase{"DesignFcNan", "design --type peak --fc nan --gain 1 --q 1", 2,
                  "--fc: 'nan' is not a number"},
        UsageCase{"DesignGainInf", "design --type lowshelf --fc 100 --gain inf", 2,
                  "--gain: 'inf' is out of range"},
        UsageCase{"DesignQNan", "design --type peak --fc 100 --gain 1 --q nan", 2,
                  "--q: 'nan' is not a number"},
        UsageCase{"DesignPeakTooLoud", "design --type peak --fc 100 --gain 13 --q 1", 2,
                  "above +12.0 dB"},
        UsageCase{"MakeupNan", "process in.wav out.wav --scene 5 --makeup nan", 2,
                  "--makeup: 'nan' is not a number"},
        UsageCase{"MakeupRange", "process in.wav out.wav --scene 5 --makeup 99", 2,
                  "--makeup: 99 is out of range"},
        UsageCase{"MakeupAsDevice", "process in.wav out.wav --scene 5 --makeup 3 --as-device", 2,
                  "--as-device writes the library's samples unchanged"},
        UsageCase{"PreampAsDevice", "process in.wav out.wav --scene 5 --preamp file --as-device", 2,
                  "--as-device writes the library's samples unchanged"},
        UsageCase{"MakeupAutoWithLibraryLevel",
                  "process in.wav out.wav --scene 5 --makeup auto --preamp library", 2,
                  "--makeup auto delivers the settings' level (it is --preamp file)"},
        UsageCase{"PreampNotALevel", "process in.wav out.wav --scene 5 --preamp loud", 2,
                  "--preamp: loud not in {file,library,auto}"},
        UsageCase{"ScriptOverflow", "process in.wav out.wav --scene 5 --script huge.json", 1,
                  "huge.json:2:34: invalid JSON: the number 1e999 is out of range"},
        UsageCase{"UnknownCommand", "proc in.wav out.wav", 2,
                  "unknown command 'proc'; did you mean 'process'?"},
        UsageCase{"HelpNamesTheTool", "--help", 0, "Usage: peq [OPTIONS] SUBCOMMAND"},
        UsageCase{"StdinToOutDir", "process - --out-dir od --scene 5", 2,
                  "stdin ('-') has no name to write into --out-dir"},
        UsageCase{"SceneNotANumber", "process in.wav out.wav --scene five", 2,
                  "--scene: 'five' is not a number"},
        UsageCase{"FrameNotANumber", "process in.wav out.wav --scene 5 --frame abc", 2,
                  "--frame: 'abc' is not a number"},
        UsageCase{"JobsNotWhole", "process in.wav out.wav --scene 5 --jobs 2.5", 2,
                  "--jobs: '2.5' is not a whole number"},
        UsageCase{"RateNotANumber", "response --scene 5 --rate fast", 2,
                  "--rate: 'fast' is not a number"},
        UsageCase{"MisspelledOption", "process in.wav out.wav --secne 5", 2,
                  "unknown option --secne; did you mean --scene?"},
        UsageCase{"MisspelledOptionValue", "response --scene 5 --meassure", 2,
                  "unknown option --meassure; did you mean --measure?"},
        UsageCase{"UnknownOption", "process in.wav out.wav --scene 5 --zzzzzz", 2,
                  "unknown option --zzzzzz (see peq process --help)"},
        UsageCase{"AsDeviceNarrowerFormat",
                  "process in.wav out.wav --scene 5 --as-device --sample-format pcm24", 2,
                  "--as-device writes the device's 16-bit samples unchanged"}),
    [](const auto &p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------

// OUT's name chooses the container, as with sox and ffmpeg; --container
// overrides it; the samples keep their format where the container takes it.
TEST(ProcessFormat, ContainerFollowsTheExtension) {
    const fs::path dir = scratch();
    write_audio(dir / "in.wav", noise_audio(2, 5000, SF_FORMAT_WAV | SF_FORMAT_PCM_24));
    const std::vector<std::pair<std::string, int>> cases = {
        {"out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"out.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"out.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24},
        {"out.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24},
        {"out.au", SF_FORMAT_AU | SF_FORMAT_PCM_24},
        {"out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"out.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"out.raw", SF_FORMAT_WAV | SF_FORMAT_PCM_24}};
    for (const auto &[name, format] : cases) {
        const ToolRun r = peq("process in.wav " + name + " --scene 5", dir);
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out, "") << "stdout is for data";
        EXPECT_NE(r.err.find("in.wav -> " + name + ": 5000 frames"), std::string::npos) << r.err;
        const Audio a = read_audio(dir / name);
        EXPECT_EQ(a.format, format) << name;
        EXPECT_EQ(a.frames(), 5000) << name;
    }
    ASSERT_EQ(peq("process in.wav forced.wav --scene 5 --container flac", dir).status, 0);
    EXPECT_EQ(read_audio(dir / "forced.wav").format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    // Floating point into FLAC, which holds integers only: 24 bits.
    ASSERT_EQ(
        shell(sox + " -n -r 48000 -e floating-point -b 32 -c 1 f.wav synth 0.1 sine 1000", dir)
            .status,
        0);
    ASSERT_EQ(peq("process f.wav f.flac --scene 5 -q", dir).status, 0);
    EXPECT_EQ(read_audio(dir / "f.flac").format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
}

// ffprobe's value of one stream entry ("codec_name", "channel_layout").
std::string ffprobe(const fs::path &dir, const std::string &file, const std::string &entry) {
    const ToolRun r =
        shell(std::string("'") + PEQ_FFPROBE + "' -v error -show_entries stream=" + entry +
                  " -of default=nw=1:nk=1 " + file,
              dir);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string v = r.out;
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
    return v;
}

// An extension naming an encoding gets it (.mp3 is MPEG layer III, .opus
// Ogg Opus); one naming a format libsndfile cannot write is refused, and
// nothing is written under that name.
TEST(ProcessFormat, ExtensionNamesTheEncodingOrIsRefused) {
    const fs::path dir = scratch();
    write_audio(dir / "in.wav", noise_audio(2, 9600, SF_FORMAT_WAV | SF_FORMAT_PCM_24));
    for (const auto &[name, codec] : std::vector<std::pair<std::string, std::string>>{
             {"out.mp3", "mp3"}, {"out.opus", "opus"}}) {
        const ToolRun r = peq("process in.wav " + name + " --scene 5", dir);
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(ffprobe(dir, name, "codec_name"), codec) << name;
        EXPECT_EQ(ffprobe(dir, name, "channels"), "2") << name;
    }
    for (const char *name : {"out.m4a", "out.aac", "out.wma"}) {
        const ToolRun r = peq(std::string("process in.wav ") + name + " --scene 5", dir);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(std::string(name) + ": libsndfile cannot write"), std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(dir / name));
    }
    // MPEG has rates of 8 to 48 kHz only.
    write_audio(dir / "hi.wav", noise_audio(2, 9600, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 96000));
    const ToolRun r = peq("process hi.wav hi.mp3 --scene 5", dir);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(
        r.err.find("hi.mp3: libsndfile cannot write MPEG-1/2 Audio with 2 channels at 96000 Hz"),
        std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "hi.mp3"));
}

// A WAVEX file's channel mask (5.1 from sox: 0x3F) stays with its samples in
// WAV, RF64 and a WAV stream (libsndfile writes no mask into W64).
TEST(ProcessFormat, WavexChannelMaskIsKept) {
    const fs::path dir = scratch();
    ASSERT_EQ(
        shell(sox + " -n -r 48000 -b 24 -c 6 in.wav synth 0.2 sine 1000 gain -10", dir).status, 0);
    ASSERT_EQ(ffprobe(dir, "in.wav", "channel_layout"), "5.1");
    for (const char *name : {"out.wav", "out.rf64"}) {
        const ToolRun r = peq(std::string("process in.wav ") + name + " --scene 5", dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ffprobe(dir, name, "channel_layout"), "5.1") << name;
    }
    EXPECT_EQ(read_audio(dir / "out.wav").frames(), 9600);
    // And in the header a stream gets, integer and float.
    for (const char *format : {"pcm24", "float"}) {
        const ToolRun r =
            shell(tool + " process in.wav - --scene 5 -q --sample-format " + format + " | '" +
                      PEQ_FFPROBE +
                      "' -v error -show_entries stream=channel_layout,channels -of default=nw=1 -",
                  dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "channels=6\nchannel_layout=5.1\n") << format;
    }
    // A plain stereo WAV stays plain.
    write_audio(dir / "st.wav", noise_audio(2, 2000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    ASSERT_EQ(peq("process st.wav st_out.wav --scene 5", dir).status, 0);
    EXPECT_EQ(read_audio(dir / "st_out.wav").format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

// A file shorter than its header claims: the frames read and claimed, exit
// 0, the output as long as what was there, whatever the container.
TEST(ProcessInput, CutFilesAreReadToTheirEnd) {
    const fs::path dir = scratch();
    const int64_t full = 144000;
    const Audio a = noise_audio(2, full, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    for (const char *ext : {"wav", "flac", "aiff", "w64", "au", "caf", "rf64", "ogg"}) {
        SCOPED_TRACE(ext);
        Audio f = a;
        const std::string e = ext;
        f.format = e == "wav"    ? SF_FORMAT_WAV
                   : e == "flac" ? SF_FORMAT_FLAC
                   : e == "aiff" ? SF_FORMAT_AIFF
                   : e == "w64"  ? SF_FORMAT_W64
                   : e == "au"   ? SF_FORMAT_AU
                   : e == "caf"  ? SF_FORMAT_CAF
                   : e == "rf64" ? SF_FORMAT_RF64
                                 : SF_FORMAT_OGG;
        f.format |= e == "ogg" ? SF_FORMAT_VORBIS : SF_FORMAT_PCM_16;
        write_audio(dir / ("full." + e), f);
        const std::string bytes = slurp(dir / ("full." + e));
        std::ofstream(dir / ("cut." + e), std::ios::binary) << bytes.substr(0, bytes.size() / 4);
        // What is there, as libsndfile reads the cut file; its CAF reader
        // refuses the file, so there the whole frames after the data
        // chunk's tag, size and edit count, by hand.
        const size_t cut = bytes.size() / 4, data = bytes.find("data");
        const int64_t present = e == "caf" ? static_cast<int64_t>((cut - (data + 4 + 8 + 4)) / 4)
                                           : read_audio(dir / ("cut." + e)).frames();
        ASSERT_GT(present, 0);
        ASSERT_LT(present, full);
        const ToolRun r = peq("process cut." + e + " out.wav --scene 5", dir);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string want =
            e == "ogg" ? "cut.ogg: the Ogg stream ends after " + std::to_string(present) +
                             " frames without its last page"
                       : "cut." + e + ": the audio ends after " + std::to_string(present) +
                             " of the " + std::to_string(full) + " frames its header claims";
        EXPECT_NE(r.err.find(want), std::string::npos) << r.err;
        EXPECT_EQ(read_audio(dir / "out.wav").frames(), present);
        // The whole file: no warning.
        const ToolRun whole = peq("process full." + e + " out.wav --scene 5 -q", dir);
        EXPECT_EQ(whole.status, 0);
        EXPECT_EQ(whole.err, "");
    }
}

// A warning of one kind on many lines of a file is said once. A cookbook
// Q of 0.03 lies below the record's 0.1, so each of these peaks is
// reproduced only within a few tenths of a dB.
TEST(ProcessSettings, RepeatedWarningSaidOnce) {
    const fs::path dir = scratch();
    write_audio(dir / "in.wav", noise_audio(1, 2000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    std::ofstream(dir / "eq.txt") << "Preamp: -3 dB\n"
                                     "Filter 1: ON PK Fc 100 Hz Gain 2 dB Q 0.03\n"
                                     "Filter 2: ON PK Fc 1000 Hz Gain -2 dB Q 0.03\n"
                                     "Filter 3: ON PK Fc 5000 Hz Gain 1 dB Q 0.03\n";
    const ToolRun r = peq("process in.wav out.wav --import eq.txt", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    size_t lines = 0;
    for (size_t p = 0; (p = r.err.find("reproduced within", p)) != std::string::npos; ++p) ++lines;
    EXPECT_EQ(lines, 1u) << r.err;
    EXPECT_NE(r.err.find("eq.txt:2:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(the same at 2 more places: line 3, line 4)"), std::string::npos)
        << r.err;
}

// --quiet leaves errors only: no warning of the settings (the preamp the
// library clamps, a Q rounded), no summary; an error still says itself.
TEST(ProcessSettings, QuietSilencesWarnings) {
    const fs::path dir = scratch();
    write_audio(dir / "in.wav", noise_audio(1, 2000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    std::ofstream(dir / "eq.txt") << "Preamp: -20 dB\n"
                                     "Filter 1: ON PK Fc 100 Hz Gain 2 dB Q 0.03\n";
    const ToolRun loud = peq("process in.wav out.wav --import eq.txt", dir);
    ASSERT_EQ(loud.status, 0) << loud.err;
    EXPECT_NE(loud.err.find("eq.txt:1:"), std::string::npos) << loud.err;  // the preamp note
    const ToolRun quiet = peq("process in.wav out.wav --import eq.txt --quiet", dir);
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    const ToolRun failed = peq("process gone.wav out2.wav --import eq.txt --quiet", dir);
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("error: gone.wav: cannot read audio"), std::string::npos)
        << failed.err;
    EXPECT_EQ(failed.err.find("warning"), std::string::npos) << failed.err;
}

// ---------------------------------------------------------------------------

// The lines a terminal shows: the text between carriage returns, newlines
// and cursor movements, escape sequences and empty pieces taken out.
std::vector<std::string> screen_lines(const std::string &raw) {
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\x1b') {
            while (i < raw.size() && !std::isalpha(static_cast<unsigned char>(raw[i]))) ++i;
            if (!cur.empty()) lines.push_back(cur);
            cur.clear();
        } else if (c == '\r' || c == '\n') {
            if (!cur.empty()) lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

// On a terminal of 50 columns (script(1) gives the tool one), every line
// fits, each job has its own, time left is shown and each ends at 100 %; with
// stderr not a terminal nothing of it appears.
TEST(ProcessProgress, FitsTheTerminalAndEndsAtFullShare) {
    const fs::path dir = scratch();
    for (const char *name : {"first.wav", "second.wav"})
        write_audio(dir / name, noise_audio(2, 48000 * 6, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const std::string run =
        tool +
        " process first.wav second.wav --out-dir eq --jobs 2 --scene 5 --frame 2 --zero-phase";
    const ToolRun r =
        shell("script -qfec \"stty cols 50; " + run + "\" /dev/null > screen.txt", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = screen_lines(slurp(dir / "screen.txt"));
    bool first_done = false, second_done = false, eta = false, both_running = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto &l = lines[i];
        const bool bar = l.find("[") != std::string::npos && l.find("%") != std::string::npos;
        if (!bar) continue;
        EXPECT_LE(l.size(), 49u) << l;
        if (l.find(" left") != std::string::npos) eta = true;
        if (l.rfind("first.wav", 0) == 0 && l.find("100%") != std::string::npos) first_done = true;
        if (l.rfind("second.wav", 0) == 0 && l.find("100%") != std::string::npos)
            second_done = true;
        if (i + 1 < lines.size() && l.rfind("first.wav", 0) == 0 &&
            lines[i + 1].rfind("second.wav", 0) == 0)
            both_running = true;
    }
    EXPECT_TRUE(first_done && second_done) << "no line at 100 %";
    EXPECT_TRUE(eta) << "no time left shown";
    EXPECT_TRUE(both_running) << "no line per job";
    const ToolRun plain = shell(run, dir);
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err.find('\r'), std::string::npos);
    EXPECT_EQ(plain.err.find('%'), std::string::npos);
}

}  // namespace
}  // namespace tool_test
