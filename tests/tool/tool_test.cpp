// The peq tool as a user runs it: the installed binary on generated audio
// files and on settings files, its output compared sample for sample with
// the same stream driven here through the library's entry points.
#include <gtest/gtest.h>

#include <cairo.h>
#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "peq/peq.h"
#include "tool_support.hpp"

namespace fs = std::filesystem;
using namespace tool_test;

namespace {

// A sweep-like tone plus deterministic noise at about -8 dBFS, different on
// every channel, quantised to the file's width.
Audio make_audio(int channels, int64_t frames, int format, int rate = 48000) {
    Audio a;
    a.channels = channels;
    a.rate = rate;
    a.format = format;
    const int bits = (format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16   ? 16
                     : (format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_24 ? 24
                                                                        : 32;
    uint32_t seed = 12345;
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = (static_cast<int32_t>(seed) / 2147483648.0) * 0.1;
            const double t = static_cast<double>(i) / rate;
            const double v = 0.3 * std::sin(2 * M_PI * (50 + 3000 * t) * t * (c + 1)) + noise;
            const int64_t full = std::llround(v * 2147483647.0);
            a.samples.push_back(static_cast<int32_t>(full & ~((int64_t{1} << (32 - bits)) - 1)));
        }
    return a;
}

// The stream a host builds by hand: one instance, fixed frames, volumes 0 so
// that a bypass frame shows in the report.
struct Stream {
    int bits = 16, frame_len = 256;
    bool planar = false, as_device = false;
    peq_frame_params settings{};  // scene or bands, mask, map, gain, zero-phase, max_updates
    int switch_frame = -1;        // a device script: this frame on, the stream runs switch_scene
    int32_t switch_scene = 0;
};

peq_frame_params scene_settings(int scene_no, int channels) {
    peq_frame_params p;
    std::memset(&p, 0, sizeof p);
    p.scene_select = scene_no;
    p.channel_mask = (1 << channels) - 1;
    p.max_updates = 4;
    return p;
}

std::vector<int32_t> drive_library(const Stream &s, const Audio &a) {
    const int C = a.channels, N = s.frame_len;
    const int64_t L = a.frames();
    peq_ppp_desc desc{};
    peq_query_ppp_mem(&desc);
    std::vector<std::max_align_t> block(
        static_cast<size_t>(desc.block_size) / sizeof(std::max_align_t) + 1);
    desc.block_base = block.data();
    peq_ppp_init(&desc);

    peq_frame_params p = s.settings;
    p.frame_len = N;
    p.bits_per_sample = s.bits;
    p.planar = s.planar;
    p.sample_rate = a.rate;
    p.channel_count = C;
    std::vector<int16_t> in16(static_cast<size_t>(C) * N), out16(in16.size());
    std::vector<int32_t> in32(in16.size()), out32(in16.size());
    p.in_buf = s.bits == 16 ? static_cast<const void *>(in16.data()) : in32.data();
    p.out_buf = s.bits == 16 ? static_cast<void *>(out16.data()) : out32.data();
    peq_frame_info info;
    auto bypass = [&] {
        for (int c = 0; c < C; ++c)
            if ((p.channel_mask >> c) & 1) return info.channel_volume[c] != 0;
        return false;
    };
    if (!s.as_device) {
        int guard = 0;
        do {
            EXPECT_EQ(peq_ppp_frame(&desc, &p, &info), PEQ_OK);
        } while (bypass() && ++guard < 100);
    }
    const bool delayed = !s.as_device && p.zero_phase;
    const int64_t frames = (L + N - 1) / N + (delayed ? 1 : 0);
    std::vector<int32_t> all;
    for (int64_t f = 0; f < frames; ++f) {
        for (int i = 0; i < N; ++i)
            for (int c = 0; c < C; ++c) {
                const int64_t n = f * N + i;
                const int32_t v = n < L ? a.samples[static_cast<size_t>(n * C + c)] : 0;
                const size_t k =
                    s.planar ? static_cast<size_t>(c) * N + i : static_cast<size_t>(i) * C + c;
                in16[k] = static_cast<int16_t>(v >> 16);
                in32[k] = v;
            }
        if (f == s.switch_frame) p.scene_select = s.switch_scene;
        EXPECT_EQ(peq_ppp_frame(&desc, &p, &info), PEQ_OK);
        for (int i = 0; i < N; ++i)
            for (int c = 0; c < C; ++c) {
                const size_t k =
                    s.planar ? static_cast<size_t>(c) * N + i : static_cast<size_t>(i) * C + c;
                all.push_back(s.bits == 16
                                  ? static_cast<int32_t>(static_cast<uint32_t>(out16[k]) << 16)
                                  : out32[k]);
            }
    }
    // Zero-phase mode delays the enabled channels by one frame; a file tool
    // takes that out.
    std::vector<int32_t> out(static_cast<size_t>(L * C));
    for (int64_t n = 0; n < L; ++n)
        for (int c = 0; c < C; ++c) {
            const int64_t from = delayed && ((p.channel_mask >> c) & 1) ? n + N : n;
            out[static_cast<size_t>(n * C + c)] = all[static_cast<size_t>(from * C + c)];
        }
    return out;
}

// What a file of this format stores of a left-justified sample.
int32_t stored(int32_t v, int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_16:
            return static_cast<int32_t>(static_cast<uint32_t>(v) & 0xFFFF0000u);
        case SF_FORMAT_PCM_24:
            return static_cast<int32_t>(static_cast<uint32_t>(v) & 0xFFFFFF00u);
        default:
            return v;
    }
}

void expect_same_samples(const Audio &got, const std::vector<int32_t> &want, int format) {
    ASSERT_EQ(got.samples.size(), want.size());
    size_t diffs = 0, first = 0;
    for (size_t i = 0; i < want.size(); ++i)
        if (got.samples[i] != stored(want[i], format) && diffs++ == 0) first = i;
    EXPECT_EQ(diffs, 0u) << "first difference at sample " << first << " (frame "
                         << first / got.channels << ")";
}

bool has_temp_files(const fs::path &dir) {
    for (const auto &e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".peq-") != std::string::npos) return true;
    return false;
}

// ---------------------------------------------------------------------------

struct ProcessCase {
    const char *name;
    int format;
    const char *args;
    Stream stream;
};

void PrintTo(const ProcessCase &c, std::ostream *os) {
    *os << c.name;
}

class ProcessTest : public testing::TestWithParam<ProcessCase> {};

// A stereo file of `frames` frames through `peq process` with the case's
// arguments; the output must keep the input's format and length and hold
// the library's own stream, sample for sample.
struct Processed {
    ToolRun run;
    Audio in;
    std::vector<int32_t> want;  // the library driven directly
};

Processed process_and_compare(const ProcessCase &pc, int frames) {
    const auto dir = scratch();
    Processed p{{}, make_audio(2, frames, pc.format), {}};
    // The output's container follows its name.
    const std::string ext = (pc.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC ? ".flac" : ".wav";
    write_audio(dir / ("in" + ext), p.in);
    p.run = peq("process in" + ext + " out" + ext + " " + pc.args, dir);
    EXPECT_EQ(p.run.status, 0) << p.run.err;
    if (p.run.status != 0) return p;
    const Audio out = read_audio(dir / ("out" + ext));
    EXPECT_EQ(out.format, p.in.format);  // same container and sample format
    EXPECT_EQ(out.channels, p.in.channels);
    EXPECT_EQ(out.rate, p.in.rate);
    EXPECT_EQ(out.frames(), p.in.frames());
    p.want = drive_library(pc.stream, p.in);
    expect_same_samples(out, p.want, pc.format);
    return p;
}

TEST_P(ProcessTest, OutputIsTheLibrarysStream) {
    // 20000 frames: not a multiple of the frame length, so the last frame is partial.
    const Processed p = process_and_compare(GetParam(), 20000);
    ASSERT_EQ(p.run.status, 0);
    EXPECT_NE(p.run.err.find("bypass"), std::string::npos) << "summary line: " << p.run.err;
}

Stream stream(int bits, bool as_device, peq_frame_params settings, bool planar = false,
              int frame_len = 256) {
    Stream s;
    s.bits = bits;
    s.as_device = as_device;
    s.settings = settings;
    s.planar = planar;
    s.frame_len = frame_len;
    return s;
}

Stream switched(Stream s, int frame, int32_t scene_no) {
    s.switch_frame = frame;
    s.switch_scene = scene_no;
    return s;
}

peq_frame_params zero_phase(peq_frame_params p) {
    p.zero_phase = 1;
    return p;
}

peq_frame_params gain(peq_frame_params p, int32_t g) {
    p.master_gain = g;
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Tool, ProcessTest,
    testing::Values(ProcessCase{"AsDevice16", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                "--scene 5 --as-device", stream(16, true, scene_settings(5, 2))},
                    ProcessCase{"Primed16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "--scene 5 --bits 16",
                                stream(16, false, scene_settings(5, 2))},
                    ProcessCase{"Primed32", SF_FORMAT_WAV | SF_FORMAT_PCM_32,
                                "--scene 12 --master-gain -3.5",
                                stream(32, false, gain(scene_settings(12, 2), -35))},
                    ProcessCase{"AsDevice32Planar", SF_FORMAT_WAV | SF_FORMAT_PCM_32,
                                "--scene 17 --as-device --planar --frame 100",
                                stream(32, true, scene_settings(17, 2), true, 100)},
                    ProcessCase{"ZeroPhasePrimed", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                "--scene 9 --zero-phase --frame 128 --bits 16",
                                stream(16, false, zero_phase(scene_settings(9, 2)), false, 128)},
                    ProcessCase{"ScriptedSceneSwitch", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                "--scene 5 --as-device --script " PEQ_FIXTURES
                                "/script_scene_switch.json",
                                switched(stream(16, true, scene_settings(5, 2)), 20, 12)},
                    ProcessCase{"Flac24To16Bit", SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
                                "--scene 1 --bits 16", stream(16, false, scene_settings(1, 2))}),
    [](const auto &p) { return std::string(p.param.name); });

// A 24-bit input --as-device: the device runs 32 bits, and the file holds
// its samples unchanged, in a 32-bit container (soxi says so), the same as
// asking for 32-bit PCM; FLAC, which holds 24 bits at most, is refused.
TEST(Tool, AsDeviceWrites32BitSamplesOf24BitInput) {
    const auto dir = scratch();
    const Audio in = make_audio(2, 20000, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    write_audio(dir / "in.wav", in);
    ASSERT_EQ(peq("process in.wav dev.wav --scene 5 --as-device -q", dir).status, 0);
    ASSERT_EQ(
        peq("process in.wav pcm32.wav --scene 5 --as-device -q --sample-format pcm32", dir).status,
        0);
    const ToolRun bits = shell(sox + " --i -b dev.wav", dir);  // soxi
    EXPECT_EQ(bits.out, "32\n") << bits.err;
    const Audio dev = read_audio(dir / "dev.wav");
    EXPECT_EQ(dev.format, SF_FORMAT_WAV | SF_FORMAT_PCM_32);
    EXPECT_EQ(dev.samples, read_audio(dir / "pcm32.wav").samples);
    expect_same_samples(dev, drive_library(stream(32, true, scene_settings(5, 2)), in),
                        SF_FORMAT_WAV | SF_FORMAT_PCM_32);
    size_t below_24_bits = 0;
    for (const int32_t v : dev.samples) below_24_bits += (v & 0xFF) != 0;
    EXPECT_GT(below_24_bits, dev.samples.size() / 2) << "the device's low 8 bits are kept";
    const ToolRun flac = peq("process in.wav dev.flac --scene 5 --as-device", dir);
    EXPECT_EQ(flac.status, 2);
    EXPECT_NE(flac.err.find("cannot hold 32-bit PCM"), std::string::npos) << flac.err;
    EXPECT_FALSE(fs::exists(dir / "dev.flac"));
}

// Files of several of the tool's I/O blocks (16384 frames) and a part, the
// last library frame partial: script changes, the zero-phase delay and the
// peaks carry across the block boundaries.
class LongStreamTest : public testing::TestWithParam<ProcessCase> {};

int64_t peak_of(const std::vector<int32_t> &samples) {
    int64_t peak = 0;
    for (const int32_t v : samples)
        peak = std::max<int64_t>(peak, std::llabs(static_cast<long long>(v)));
    return peak;
}

std::string dbfs(int64_t peak) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f dBFS",
                  20.0 * std::log10(static_cast<double>(peak) / 2147483648.0));
    return b;
}

TEST_P(LongStreamTest, OutputIsTheLibrarysStream) {
    const Processed p = process_and_compare(GetParam(), 60000);
    ASSERT_EQ(p.run.status, 0);
    // Peaks of the samples as read, and of the library's output before the
    // file's width takes its share.
    EXPECT_NE(
        p.run.err.find("peak in " + dbfs(peak_of(p.in.samples)) + ", out " + dbfs(peak_of(p.want))),
        std::string::npos)
        << "summary line: " << p.run.err;
}

peq_frame_params mask(peq_frame_params p, int32_t channel_mask) {
    p.channel_mask = channel_mask;
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Tool, LongStreamTest,
    testing::Values(
        ProcessCase{"ScriptInThirdBlock", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                    "--scene 5 --as-device --script " PEQ_FIXTURES "/script_late_switch.json",
                    switched(stream(16, true, scene_settings(5, 2)), 150, 12)},
        ProcessCase{"ZeroPhaseOneChannel", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                    "--scene 9 --zero-phase --channels 1 --frame 128 --bits 16",
                    stream(16, false, mask(zero_phase(scene_settings(9, 2)), 1), false, 128)},
        ProcessCase{"Planar32", SF_FORMAT_WAV | SF_FORMAT_PCM_32, "--scene 17 --planar --frame 100",
                    stream(32, false, scene_settings(17, 2), true, 100)},
        ProcessCase{"Flac24To16Bit", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "--scene 1 --bits 16",
                    stream(16, false, scene_settings(1, 2))},
        ProcessCase{"FrameLongerThanBlock", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                    "--scene 3 --as-device --frame 25000",
                    stream(16, true, scene_settings(3, 2), false, 25000)}),
    [](const auto &p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------

// Imports: tests/tool/import_test.cpp.

// ---------------------------------------------------------------------------

struct ErrorCase {
    const char *name;
    const char
        *args;  // after "process in.wav out.wav", or a whole command line when it starts with '!'
    int status;
    const char *message;
};

void PrintTo(const ErrorCase &c, std::ostream *os) {
    *os << c.name;
}

class ErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorTest, ExplainsAndWritesNothing) {
    const auto &ec = GetParam();
    const auto dir = scratch();
    write_audio(dir / "in.wav", make_audio(2, 3000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    write_audio(dir / "nine.wav", make_audio(9, 3000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    std::ofstream(dir / "text.wav") << "this is not audio\n";
    std::string args = ec.args;
    for (auto p = args.find("@"); p != std::string::npos; p = args.find("@"))
        args.replace(p, 1, std::string(PEQ_FIXTURES) + "/");
    const ToolRun r = peq(args[0] == '!' ? args.substr(1) : "process in.wav out.wav " + args, dir);
    EXPECT_EQ(r.status, ec.status) << r.err;
    EXPECT_NE(r.err.find(ec.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.wav"));
    EXPECT_FALSE(has_temp_files(dir));
}

INSTANTIATE_TEST_SUITE_P(
    Tool, ErrorTest,
    testing::Values(
        ErrorCase{"AboveNyquist", "--config @bad_nyquist.json", 1,
                  "bad_nyquist.json: /groups/0/bands/0/freq_hz: frequency 30000.0 Hz is at or "
                  "above half the sampling rate (24000.0 Hz"},
        ErrorCase{"QNotPositive", "--config @bad_q.json", 1,
                  "/groups/0/bands/0/q: Q -1.00 is not positive; accepted 0.1 to 100"},
        ErrorCase{"GainSaturates", "--config @bad_gain.json", 1,
                  "/groups/0/bands/0/gain_db: peak gain +14.0 dB is above +12.0 dB, the largest "
                  "boost whose peaking coefficient words cannot saturate"},
        ErrorCase{"UnknownKey", "--config @bad_key.json", 1,
                  "/groups/0/bands/0/slope: unknown key \"slope\""},
        ErrorCase{"JsonSyntax", "--config @bad_syntax.json", 1,
                  "bad_syntax.json:2:16: invalid JSON"},
        ErrorCase{"Unrealisable", "--import @bad_lowpass.txt", 1,
                  "bad_lowpass.txt:3:14: filter type LP (low-pass) cannot be realised"},
        ErrorCase{"ShelfShape", "--import @bad_slope.txt", 1,
                  "bad_slope.txt:1:21: HSC Fc 3000 Hz Gain 6 dB Q 2: the library's shelves have "
                  "the slope S 1"},
        ErrorCase{"ElevenFilters", "--import @bad_eleven.txt", 1,
                  "bad_eleven.txt:11:15: more than 10 filters: a channel runs exactly one group of "
                  "at most 10 bands"},
        ErrorCase{"NineChannels", "!process nine.wav out.wav --scene 1", 1,
                  "nine.wav: 9 channels: the equalizer runs 1 to 8 channels"},
        ErrorCase{
            "ZeroPhaseFrame", "--scene 1 --zero-phase --frame 2000", 2,
            "frame length 2000 is out of range for zero-phase mode: the library takes 2 to 1024"},
        ErrorCase{"FrameZero", "--scene 1 --frame 0", 2, "accepted 1 to 65536 samples per channel"},
        ErrorCase{"SceneRange", "--scene 23", 2, "--scene"},
        ErrorCase{"NoSettings", "", 2, "give the settings"},
        ErrorCase{"Unreadable", "!process text.wav out.wav --scene 1", 1,
                  "text.wav: cannot read audio"},
        ErrorCase{"Missing", "!process gone.wav out.wav --scene 1", 1,
                  "gone.wav: cannot read audio"}),
    [](const auto &p) { return std::string(p.param.name); });

// A write failing after some blocks went through: the tool names the
// problem and leaves nothing behind.
TEST(Tool, WriteErrorMidwayWritesNothing) {
    const auto dir = scratch();
    write_audio(dir / "in.wav", make_audio(2, 60000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    // A file size limit of 200 blocks (100 or 200 kB, by the shell) for the
    // 240 kB output; with SIGXFSZ ignored the write fails with EFBIG.
    const ToolRun r = peq("process in.wav out.wav --scene 1", dir, "trap '' XFSZ; ulimit -f 200;");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("out.wav: write error"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.wav"));
    EXPECT_FALSE(has_temp_files(dir));
}

// A frame length that a script's change into zero-phase mode cannot take is
// refused before anything is made: no output folder, no output.
TEST(Tool, FrameTheScriptCannotTakeMakesNothing) {
    const auto dir = scratch();
    write_audio(dir / "in.wav", make_audio(2, 4800, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const ToolRun r = peq("process in.wav --out-dir eq --scene 3 --frame 2000 --script " +
                              fixture("script_zero_phase_reentry.json"),
                          dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(
        r.err.find(
            "frame length 2000 is out of range for zero-phase mode: the library takes 2 to 1024"),
        std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "eq"));
}

// Ctrl-C in the middle of a file: exit status 130, the destination as it
// was, no temporary file. At one sample per frame the minute of audio keeps
// the tool busy well past the moment its temporary file appears.
TEST(Tool, InterruptLeavesTheDestinationAlone) {
    const auto dir = scratch();
    write_audio(dir / "in.wav", make_audio(2, 48000 * 60, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    std::ofstream(dir / "out.wav") << "the previous file\n";
    const std::string where = dir.string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (chdir(where.c_str()) != 0 || null < 0) _exit(127);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(PEQ_TOOL, "peq", "process", "in.wav", "out.wav", "--scene", "5", "--frame", "1", "-q",
              static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    // The output is an unnamed file, so wait for the handler itself (the
    // caught-signal mask in /proc) and then for the processing to be under way.
    auto catches_sigint = [pid] {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("SigCgt:", 0) == 0)
                return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
        return 0ull;
    };
    while (!catches_sigint()) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            FAIL() << "the tool ended before it was interrupted";
        usleep(1000);
    }
    usleep(200000);
    kill(pid, SIGINT);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(slurp(dir / "out.wav"), "the previous file\n");
    EXPECT_FALSE(has_temp_files(dir));
}

// Several inputs in parallel, one instance per file: each output is that
// file's own stream.
TEST(Tool, BatchJobsGiveEachFileItsOwnStream) {
    const auto dir = scratch();
    const Audio a = make_audio(2, 9000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const Audio b = make_audio(1, 4000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100);
    write_audio(dir / "a.wav", a);
    write_audio(dir / "b.wav", b);
    const ToolRun r =
        peq("process a.wav b.wav --out-dir eq --jobs 2 --scene 3 --as-device --quiet", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    expect_same_samples(read_audio(dir / "eq" / "a.wav"),
                        drive_library(stream(16, true, scene_settings(3, 2)), a), SF_FORMAT_PCM_16);
    expect_same_samples(read_audio(dir / "eq" / "b.wav"),
                        drive_library(stream(16, true, scene_settings(3, 1)), b), SF_FORMAT_PCM_16);
}

TEST(Tool, ProcessInPlace) {
    const auto dir = scratch();
    const Audio in = make_audio(1, 5000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    write_audio(dir / "song.wav", in);
    const ToolRun r = peq("process song.wav song.wav --scene 7 --as-device --quiet", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    expect_same_samples(read_audio(dir / "song.wav"),
                        drive_library(stream(16, true, scene_settings(7, 1)), in),
                        SF_FORMAT_PCM_16);
    EXPECT_FALSE(has_temp_files(dir));
}

// A device stream that leaves zero-phase mode after noise and comes back on
// silence: the re-entry must not replay the earlier period's last frame (it
// did, at a third of full scale, 1.067 s in).
TEST(Tool, ZeroPhaseReentryIsSilentOnSilence) {
    const auto dir = scratch();
    constexpr int64_t kFrame = 256;
    Audio in = make_audio(2, 30 * kFrame, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    in.samples.resize(static_cast<size_t>(2 * 220 * kFrame), 0);
    write_audio(dir / "in.wav", in);
    const ToolRun r = peq("process in.wav out.wav --scene 5 --as-device --quiet --script " +
                              fixture("script_zero_phase_reentry.json"),
                          dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const Audio out = read_audio(dir / "out.wav");
    ASSERT_EQ(out.samples.size(), in.samples.size());
    const auto part = [&](int64_t from, int64_t to) {
        return std::vector<int32_t>(out.samples.begin() + 2 * from * kFrame,
                                    out.samples.begin() + 2 * to * kFrame);
    };
    EXPECT_GT(peak_of(part(1, 31)), int64_t{1} << 28);  // the noise, one frame late
    // From the re-entry on only the sections' ring-down, below -48 dBFS.
    EXPECT_LE(peak_of(part(200, 220)), int64_t{128} << 16) << dbfs(peak_of(part(200, 220)));
}

// ---------------------------------------------------------------------------

std::vector<std::string> split(const std::string &line) {
    std::vector<std::string> out;
    std::stringstream ss(line);
    for (std::string cell; std::getline(ss, cell, ',');) out.push_back(cell);
    return out;
}

TEST(Tool, ResponsePlotsPassThroughTheDesignedGain) {
    const auto dir = scratch();
    const ToolRun r = peq("response --config " + fixture("one_peak.json") +
                              " --measure --svg plot.svg --png plot.png --csv curve.csv",
                          dir);
    ASSERT_EQ(r.status, 0) << r.err;

    EXPECT_EQ(
        std::system(("'" PEQ_XMLLINT "' --noout '" + (dir / "plot.svg").string() + "'").c_str()),
        0);
    const std::string svg = slurp(dir / "plot.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);

    cairo_surface_t *png = cairo_image_surface_create_from_png((dir / "plot.png").c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 1200);
    EXPECT_EQ(cairo_image_surface_get_height(png), 800);
    cairo_surface_destroy(png);

    // The plotted data: at the band's 1 kHz the designed, the coefficient
    // words' and the measured curves all read the band's +6.0 dB.
    std::ifstream csv(dir / "curve.csv");
    std::string line;
    std::getline(csv, line);
    const auto head = split(line);
    auto column = [&](const std::string &name) {
        for (size_t i = 0; i < head.size(); ++i)
            if (head[i] == name) return i;
        ADD_FAILURE() << "no column " << name << " in " << line;
        return size_t{0};
    };
    const size_t designed = column("group0_designed_db"), words = column("group0_words_db"),
                 measured = column("group0_measured_db");
    bool found = false;
    while (std::getline(csv, line)) {
        const auto row = split(line);
        if (std::stod(row[0]) != 1000.0) continue;
        found = true;
        EXPECT_NEAR(std::stod(row[designed]), 6.0, 0.05);
        EXPECT_NEAR(std::stod(row[words]), 6.0, 0.05);
        EXPECT_NEAR(std::stod(row[measured]), 6.0, 0.05);
    }
    EXPECT_TRUE(found) << "the curve has no point at the band's 1000 Hz";
}

}  // namespace
