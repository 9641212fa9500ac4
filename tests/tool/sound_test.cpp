// What the audio becomes: float and Vorbis input keep their level, clipping
// is counted where it happens, dither is TPDF of one LSB, --makeup auto
// makes a flat setting unity, and the zero-phase measurement is what the
// listener gets. References: sox, libsndfile's reading, FFTW, and numbers
// worked out by hand.
#include "tool_support.hpp"
#include "welch.hpp"

#include <algorithm>
#include <cmath>
#include <complex>

namespace tool_test {
namespace {

// The gain stage at master gain 0: the record's value lowered by 6 dB,
// table entry 28 = floor(2048 x 10^(-6/20) + 0.5) of 2048.
const double headroom_db =
    20 * std::log10(std::floor(2048 * std::pow(10.0, -6.0 / 20) + 0.5) / 2048);

// RMS level in dB of a file as sox decodes it: `stat` after a known gain,
// so that its six decimals resolve far below 0.01 dB.
double sox_rms_db(const fs::path &dir, const std::string &file, double gain_db) {
    const ToolRun r =
        shell(sox + " " + file + " -n gain " + std::to_string(gain_db) + " stat", dir);
    std::istringstream in(r.err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("RMS     amplitude:", 0) == 0)
            return 20 * std::log10(std::stod(line.substr(18))) - gain_db;
    ADD_FAILURE() << "sox stat of " << file << ": " << r.err;
    return 0;
}

// Float WAV and Ogg Vorbis at -60 dBFS RMS through the flat scene, and
// through a setting without bands: the input's level less the headroom.
// The pink noise starts at 20 Hz: sox's carries a good part of its power
// below, where the flat scene's 0 dB sections around 32 Hz, with poles
// close to z = 1, hold -80 dBFS signals in the 32-bit kernel's rounding
// dead band (0.02 dB less at this level); that is the library's arithmetic,
// the same on the device.
TEST(SoundLevel, FloatAndVorbisKeepTheirLevel) {
    const fs::path dir = scratch();
    std::ofstream(dir / "flat.json") << "{\"groups\": [{\"bands\": []}]}\n";
    ASSERT_EQ(shell(sox + " -R -n -r 48000 -e floating-point -b 32 -c 2 in.wav synth 3 pinknoise "
                          "gain -n -47 highpass 20",
                    dir)
                  .status,
              0);
    ASSERT_EQ(shell(sox + " in.wav in.ogg", dir).status, 0);
    for (const char *in : {"in.wav", "in.ogg"}) {
        const double level = sox_rms_db(dir, in, 50);
        EXPECT_NEAR(level, -60, 1) << in;
        for (const char *settings : {"--scene 22", "--config flat.json"}) {
            SCOPED_TRACE(std::string(in) + " " + settings);
            const ToolRun r =
                peq(std::string("process ") + in + " out.wav --sample-format float -q " + settings,
                    dir);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_NEAR(sox_rms_db(dir, "out.wav", 56), level + headroom_db, 0.01);
        }
    }
}

// Per-channel counts: "137 (ch 1: 100, ch 2: 37)".
std::string counts(const std::vector<int64_t> &per_channel) {
    int64_t total = 0;
    std::string s;
    for (size_t c = 0; c < per_channel.size(); ++c) {
        total += per_channel[c];
        if (per_channel[c])
            s += (s.empty() ? "ch " : ", ch ") + std::to_string(c + 1) + ": " +
                 std::to_string(per_channel[c]);
    }
    return std::to_string(total) + " (" + s + ")";
}

std::vector<int64_t> at_limits(const Audio &a, int32_t hi, int32_t lo) {
    std::vector<int64_t> n(static_cast<size_t>(a.channels));
    for (size_t i = 0; i < a.samples.size(); ++i)
        if (a.samples[i] == hi || a.samples[i] == lo) ++n[i % static_cast<size_t>(a.channels)];
    return n;
}

// A sine near full scale boosted past it: the count is the output's samples
// at the library's limits, channel 2 (20 dB quieter) clean; the 16-bit path
// clamps at the 16-bit range, the 32-bit one at twice its 31-bit clamp.
TEST(SoundClipping, LibraryClippingIsCountedPerChannel) {
    const fs::path dir = scratch();
    ASSERT_EQ(shell(sox + " -n -r 48000 -b 16 -c 2 s.wav synth 2 sine 8500 sine 8500 gain -n -0.1 "
                          "remix 1 2v0.1",
                    dir)
                  .status,
              0);
    const ToolRun dev = peq("process s.wav dev.wav --scene 11 --master-gain 1 --as-device", dir);
    ASSERT_EQ(dev.status, 0) << dev.err;
    const auto n16 = at_limits(read_audio(dir / "dev.wav"), 32767 << 16, -32768 * 65536);
    ASSERT_GT(n16[0], 10000);
    EXPECT_EQ(n16[1], 0);
    EXPECT_NE(dev.err.find("warning: dev.wav: " + counts(n16) +
                           " of 192000 samples clipped in the library's output"),
              std::string::npos)
        << dev.err;
    EXPECT_NE(dev.err.find("library " + std::to_string(n16[0])), std::string::npos) << dev.err;

    const ToolRun wide =
        peq("process s.wav wide.wav --scene 11 --master-gain 1 --sample-format pcm32", dir);
    ASSERT_EQ(wide.status, 0) << wide.err;
    const auto n32 = at_limits(read_audio(dir / "wide.wav"), 2147483646, INT32_MIN);
    ASSERT_GT(n32[0], 10000);
    EXPECT_NE(wide.err.find(counts(n32) + " of 192000 samples clipped in the library's output"),
              std::string::npos)
        << wide.err;
    // --quiet silences the warning with the summary.
    const ToolRun quiet = peq("process s.wav q.wav --scene 11 --master-gain 1 -q", dir);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
}

// Stereo at 48 kHz, 1 s: 100 samples at +0.9 of full scale on channel 1 and
// 37 at -0.9 on channel 2, the rest at +-0.1.
Audio clip_fixture() {
    Audio a;
    const int32_t loud = static_cast<int32_t>(std::lround(0.9 * 32767)) << 16,
                  soft = static_cast<int32_t>(3277) << 16;
    for (int i = 0; i < 48000; ++i) {
        a.samples.push_back(i % 400 == 7 && i < 40000 ? loud : soft);
        a.samples.push_back(i % 500 == 3 && i < 18500 ? -loud : -soft);
    }
    return a;
}

// The makeup gain saturates a known set of samples: 100 at +0.9 of full
// scale on channel 1 and 37 at -0.9 on channel 2, the rest at 0.1. Through
// no bands, the gain stage (1026/2048) and +12 dB make 0.9 x 1.99 (clipped)
// and 0.1 x 1.99 (clean).
TEST(SoundClipping, MakeupSaturationIsCounted) {
    const fs::path dir = scratch();
    std::ofstream(dir / "flat.json") << "{\"groups\": [{\"bands\": []}]}\n";
    write_audio(dir / "in.wav", clip_fixture());
    const ToolRun r =
        peq("process in.wav out.wav --config flat.json --makeup 12 --dither none", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("137 (ch 1: 100, ch 2: 37) of 96000 samples clipped in the conversion to"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("lower --makeup"), std::string::npos) << r.err;
    EXPECT_EQ(at_limits(read_audio(dir / "out.wav"), 32767 << 16, -32768 * 65536),
              (std::vector<int64_t>{100, 37}));
}

TEST(SoundClipping, FloatBeyondFullScaleIsCounted) {
    const fs::path dir = scratch();
    const fs::path in = dir / "in.wav";
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = 48000;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::vector<float> v;
    for (int i = 0; i < 10000; ++i) {
        v.push_back(i < 50      ? 1.5f
                    : i == 9999 ? 1.0f
                                : 0.25f);  // exactly 1.0 is full scale, not beyond
        v.push_back(i >= 100 && i < 120 ? -2.0f : -0.25f);
    }
    SNDFILE *f = sf_open(in.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_command(f, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    sf_writef_float(f, v.data(), 10000);
    sf_close(f);
    const ToolRun r = peq("process in.wav out.wav --scene 22", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("in.wav: 70 (ch 1: 50, ch 2: 20) of 20000 floating-point samples lie "
                         "beyond full scale"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("clipped input 70"), std::string::npos) << r.err;
    // The input's own peak, 2.0: 20 log10(2) = +6.0 dBFS.
    EXPECT_NE(r.err.find("peak in +6.0 dBFS"), std::string::npos) << r.err;
}

// ---------------------------------------------------------------------------

// The 32-bit path's samples (written as 32-bit PCM) against the same run
// rounded to 16 bits, with and without dither, in 16-bit LSBs: rounding
// errs by at most half an LSB with an RMS of 1/sqrt(12); TPDF dither of +-1
// LSB adds a variance of 1/6, an RMS of 1/2 in all, unbiased, and never
// moves a sample by more than one LSB from the undithered one.
TEST(SoundDither, TpdfOfOneLsb) {
    const fs::path dir = scratch();
    write_audio(dir / "in.wav", noise_audio(2, 100000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    for (const char *run : {"process in.wav exact.wav --scene 5 -q --sample-format pcm32",
                            "process in.wav tpdf.wav --scene 5 -q",
                            "process in.wav none.wav --scene 5 -q --dither none"})
        ASSERT_EQ(peq(run, dir).status, 0) << run;
    const Audio exact = read_audio(dir / "exact.wav"), tpdf = read_audio(dir / "tpdf.wav"),
                none = read_audio(dir / "none.wav");
    ASSERT_EQ(tpdf.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_EQ(exact.samples.size(), tpdf.samples.size());
    ASSERT_EQ(exact.samples.size(), none.samples.size());
    double sum_t = 0, sq_t = 0, sq_n = 0, worst_n = 0;
    int64_t apart = 0;
    for (size_t i = 0; i < exact.samples.size(); ++i) {
        const double x = exact.samples[i] / 65536.0;
        const double et = tpdf.samples[i] / 65536.0 - x, en = none.samples[i] / 65536.0 - x;
        sum_t += et, sq_t += et * et, sq_n += en * en;
        worst_n = std::max(worst_n, std::fabs(en));
        apart =
            std::max<int64_t>(apart, std::llabs((tpdf.samples[i] >> 16) - (none.samples[i] >> 16)));
    }
    const double n = static_cast<double>(exact.samples.size());
    EXPECT_LE(worst_n, 0.5 + 1e-9);
    EXPECT_NEAR(std::sqrt(sq_n / n), 1 / std::sqrt(12.0), 0.01);
    EXPECT_NEAR(std::sqrt(sq_t / n), 0.5, 0.01);
    EXPECT_NEAR(sum_t / n, 0, 0.01);
    EXPECT_LE(apart, 1);
}

// --makeup auto undoes the gain stage's headroom and steps, not the
// settings' own level: through the flat scene (master gain 0) the 32-bit
// path returns 16-bit input within one LSB, through a setting without bands
// at master gain -3.5 dB it delivers the input times 10^(-3.5/20), so does
// its undithered 16-bit output, and the dithered one lies within one LSB of
// the undithered.
TEST(SoundMakeup, AutoDeliversTheMasterGainExactly) {
    const fs::path dir = scratch();
    std::ofstream(dir / "flat.json")
        << "{\"groups\": [{\"bands\": []}], \"master_gain_db\": -3.5}\n";
    const Audio in = noise_audio(2, 50000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    write_audio(dir / "in.wav", in);
    struct Case {
        const char *settings, *level;
        double gain;
    };
    for (const Case &c :
         {Case{"--config flat.json", "level: master gain -3.5 dB as the settings say",
               std::pow(10.0, -3.5 / 20)},
          Case{"--scene 22", "level: master gain 0.0 dB as set", 1.0}}) {
        SCOPED_TRACE(c.settings);
        for (const char *out :
             {"wide.wav --sample-format pcm32", "none.wav --dither none", "tpdf.wav"}) {
            const ToolRun r =
                peq(std::string("process in.wav ") + out + " --makeup auto " + c.settings, dir);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.err.find(c.level), std::string::npos) << r.err;
        }
        const Audio wide = read_audio(dir / "wide.wav"), none = read_audio(dir / "none.wav"),
                    tpdf = read_audio(dir / "tpdf.wav");
        ASSERT_EQ(wide.samples.size(), in.samples.size());
        double worst_wide = 0;
        int64_t worst_none = 0, worst_tpdf = 0;
        for (size_t i = 0; i < in.samples.size(); ++i) {
            const double want = (in.samples[i] >> 16) * c.gain;
            worst_wide = std::max(worst_wide, std::fabs(wide.samples[i] / 65536.0 - want));
            worst_none = std::max<int64_t>(
                worst_none, std::llabs((none.samples[i] >> 16) - std::llround(want)));
            worst_tpdf = std::max<int64_t>(
                worst_tpdf, std::llabs((tpdf.samples[i] >> 16) - (none.samples[i] >> 16)));
        }
        EXPECT_LT(worst_wide, 1.0);
        EXPECT_LE(worst_none, 1);
        EXPECT_LE(worst_tpdf, 1);
    }
}

// ---------------------------------------------------------------------------

// A 1 kHz sine at -6 dBFS in float, its RMS and the RMS of what comes back:
// the level delivered in dB, computed here from the samples.
struct SineRun {
    ToolRun run;
    double delivered_db = 0;
};

SineRun through(const fs::path &dir, const std::string &args, int rate = 48000) {
    Audio a;
    a.channels = 1, a.rate = rate, a.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SF_INFO info{};
    info.channels = 1, info.samplerate = rate, info.format = a.format;
    std::vector<double> x(static_cast<size_t>(rate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / rate);
    SNDFILE *f = sf_open((dir / "sine.wav").c_str(), SFM_WRITE, &info);
    sf_writef_double(f, x.data(), static_cast<sf_count_t>(x.size()));
    sf_close(f);
    SineRun r;
    r.run = peq("process sine.wav out.wav --sample-format float " + args, dir);
    const auto y = read_doubles(dir / "out.wav");
    if (r.run.status != 0 || y.size() != x.size()) return r;
    double sx = 0, sy = 0;
    for (size_t i = static_cast<size_t>(rate) / 10; i < x.size(); ++i)
        sx += x[i] * x[i], sy += y[i] * y[i];
    r.delivered_db = 10 * std::log10(sy / sx);
    return r;
}

// The gain stage's level by hand: the record's master gain (tenths of dB)
// clamped to -14..+1 dB, 6 dB lower, truncated to the table's 0.5 dB steps
// toward 0 dB, entry floor(2048 x 10^(dB/20) + 0.5) of 2048.
double gain_stage_db(double master_gain_db) {
    const long tenths = std::clamp(std::lround(master_gain_db * 10), -140L, 10L) - 60;
    const double step = static_cast<double>(tenths / 5) / 2;
    return 20 * std::log10(std::floor(2048 * std::pow(10.0, step / 20) + 0.5) / 2048);
}

// An imported Preamp is the level delivered, on and off the gain stage's
// steps and beyond its range, on both library widths; --preamp library
// gives the gain stage's level; the summary says which.
TEST(SoundLevel, ImportedPreampIsDeliveredOnASine) {
    const fs::path dir = scratch();
    struct Case {
        double preamp;
        const char *line, *summary;
    };
    for (const Case &c :
         {Case{-6.8, "Preamp: -6.8 dB", "level: preamp -6.8 dB as the file says"},
          Case{-0.3, "Preamp: -0.3 dB", "level: preamp -0.3 dB as the file says"},
          Case{-12.49, "Preamp: -12.49 dB", "level: preamp -12.49 dB as the file says"},
          Case{0.0, "Preamp: 0 dB", "level: preamp 0.0 dB as the file says"},
          Case{-20.0, "Preamp: -20 dB", "level: preamp -20.0 dB as the file says"},
          Case{0.45, "Preamp: +0.45 dB", "level: preamp +0.45 dB as the file says"}}) {
        std::ofstream(dir / "eq.txt") << c.line << "\n";
        for (const char *bits : {"", " --bits 16"}) {
            SCOPED_TRACE(std::string(c.line) + bits);
            const SineRun file = through(dir, std::string("--import eq.txt") + bits);
            ASSERT_EQ(file.run.status, 0) << file.run.err;
            EXPECT_NEAR(file.delivered_db, c.preamp, 0.003);
            EXPECT_NE(file.run.err.find(c.summary), std::string::npos) << file.run.err;
            const SineRun lib =
                through(dir, std::string("--import eq.txt --preamp library") + bits);
            ASSERT_EQ(lib.run.status, 0) << lib.run.err;
            EXPECT_NEAR(lib.delivered_db, gain_stage_db(c.preamp), 0.003);
            EXPECT_NE(lib.run.err.find("level: the library's (gain stage "), std::string::npos)
                << lib.run.err;
        }
    }
    // --master-gain replaces the file's preamp, and says so.
    const SineRun over = through(dir, "--import eq.txt --master-gain -2.25");
    EXPECT_NEAR(over.delivered_db, -2.25, 0.003);
    EXPECT_NE(over.run.err.find("level: preamp -2.25 dB as --master-gain says"), std::string::npos)
        << over.run.err;
}

// A preamp of +3 dB after the library saturates a known set of samples, as
// --makeup does: 0.9 of full scale (x 1.41) on channel 1 100 times and on
// channel 2 37 times, the rest at 0.1; counted per channel, the hint names
// --preamp auto.
TEST(SoundLevel, PreampSaturationIsCounted) {
    const fs::path dir = scratch();
    std::ofstream(dir / "eq.txt") << "Preamp: +3 dB\n";
    write_audio(dir / "in.wav", clip_fixture());
    const ToolRun r = peq("process in.wav out.wav --import eq.txt --dither none", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("137 (ch 1: 100, ch 2: 37) of 96000 samples clipped in the conversion to"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("--preamp auto"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("clipped conversion 137"), std::string::npos) << r.err;
    EXPECT_EQ(at_limits(read_audio(dir / "out.wav"), 32767 << 16, -32768 * 65536),
              (std::vector<int64_t>{100, 37}));
    // The soft samples: 0.1 x 10^(3/20) to the 16-bit step.
    const Audio out = read_audio(dir / "out.wav");
    EXPECT_EQ(out.samples[0] >> 16, std::lround(3277 * std::pow(10.0, 3.0 / 20)));
}

// Pink noise peaking at -0.5 dBFS through AutoEQ's file with its Preamp
// (-6.1 dB): nothing clips, by default and with --makeup auto, which
// delivers the same level and samples.
TEST(SoundLevel, AutoEqPreampKeepsPinkNoiseClean) {
    const fs::path dir = scratch();
    ASSERT_EQ(
        shell(sox + " -R -n -r 48000 -b 16 -c 2 pink.wav synth 10 pinknoise gain -n -0.5", dir)
            .status,
        0);
    const std::string file = std::string("'") + PEQ_FIXTURES + "/autoeq_ParametricEQ.txt'";
    const ToolRun def = peq("process pink.wav a.wav --import " + file, dir);
    const ToolRun aut = peq("process pink.wav b.wav --makeup auto --import " + file, dir);
    for (const ToolRun *r : {&def, &aut}) {
        ASSERT_EQ(r->status, 0) << r->err;
        EXPECT_NE(r->err.find("level: preamp -6.1 dB as the file says"), std::string::npos)
            << r->err;
        EXPECT_NE(r->err.find("no clipping"), std::string::npos) << r->err;
    }
    EXPECT_EQ(read_audio(dir / "a.wav").samples, read_audio(dir / "b.wav").samples);
}

// --preamp auto brings the cascade's largest gain to 0 dB: a sine at the
// peak of a +6 dB peak comes out at its own level, a file that only cuts
// gets no boost, at 48 and 96 kHz.
TEST(SoundLevel, AutomaticPreampPutsThePeakAtZeroDb) {
    const fs::path dir = scratch();
    for (int rate : {48000, 96000}) {
        SCOPED_TRACE(rate);
        std::ofstream(dir / "boost.txt")
            << "Preamp: -20 dB\nFilter 1: ON PK Fc 1000 Hz Gain 6 dB Q 2\n";
        const SineRun boost = through(dir, "--import boost.txt --preamp auto", rate);
        ASSERT_EQ(boost.run.status, 0) << boost.run.err;
        EXPECT_NEAR(boost.delivered_db, 0, 0.01);
        EXPECT_NE(boost.run.err.find("level: automatic preamp -6.0"), std::string::npos)
            << boost.run.err;
        std::ofstream(dir / "cut.txt") << "Filter 1: ON PK Fc 8000 Hz Gain -6 dB Q 2\n";
        const SineRun cut = through(dir, "--import cut.txt --preamp auto", rate);
        ASSERT_EQ(cut.run.status, 0) << cut.run.err;
        EXPECT_NE(cut.run.err.find("level: automatic preamp 0.00 dB"), std::string::npos)
            << cut.run.err;
    }
}

// ---------------------------------------------------------------------------

// `response --zero-phase --measure` against the audio `process` delivers
// for white noise from sox: the same averaged transfer function within
// 0.2 dB from 30 Hz up (scene 5, whose 32 Hz shelf outlasts the frame).
TEST(SoundZeroPhase, MeasurementIsWhatIsDelivered) {
    const fs::path dir = scratch();
    ASSERT_EQ(shell(sox + " -R -n -r 48000 -e floating-point -b 32 -c 1 noise.wav synth 45 "
                          "whitenoise gain -15",
                    dir)
                  .status,
              0);
    for (const char *frame : {"1024"}) {
        SCOPED_TRACE(std::string("frame ") + frame);
        const std::string zp = std::string(" --scene 5 --zero-phase --frame ") + frame;
        ASSERT_EQ(peq("process noise.wav out.wav -q" + zp, dir).status, 0);
        ASSERT_EQ(peq("response --measure --csv curve.csv" + zp, dir).status, 0);
        const auto x = read_doubles(dir / "noise.wav"), y = read_doubles(dir / "out.wav");
        const size_t seg = 32768;
        const auto h = welch(x, y, 24000, seg);
        std::ifstream csv(dir / "curve.csv");
        std::string line;
        std::getline(csv, line);
        ASSERT_NE(line.find("group0_measured_db"), std::string::npos) << line;
        int compared = 0;
        double worst = 0, worst_f = 0;
        while (std::getline(csv, line)) {
            std::vector<double> cells;
            std::stringstream ss(line);
            for (std::string cell; std::getline(ss, cell, ',');) cells.push_back(std::stod(cell));
            const double f = cells[0];
            if (f < 30 || f > 20000) continue;
            const size_t k = static_cast<size_t>(std::lround(f * seg / 48000));
            const double delivered = 20 * std::log10(std::abs(h[k])) - headroom_db;
            const double d = std::fabs(delivered - cells[5]);  // group0_measured_db
            if (d > worst) worst = d, worst_f = f;
            ++compared;
        }
        EXPECT_GT(compared, 300);
        EXPECT_LE(worst, 0.2) << "at " << worst_f << " Hz";
    }
}

}  // namespace
}  // namespace tool_test
