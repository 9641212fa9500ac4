// The tool with the files of other programs, as a user runs it: imports
// follow the audio-EQ-cookbook curves their programs realise (the reference
// written out in cookbook_reference.hpp), `process` runs the records `check`
// reports at the audio's rate, `fit` and `export` go to and from those
// programs, zero-phase custom bands act at their configured gain, and the
// settings files users get wrong are named.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cookbook_reference.hpp"
#include "peq/peq.h"
#include "tool_support.hpp"

namespace fs = std::filesystem;
using peq::test::CookbookRef;
using namespace tool_test;

namespace {

// Deterministic white noise, left-justified 32-bit, quantised to `bits`.
std::vector<int32_t> noise(int channels, int64_t frames, double level, int bits,
                           uint32_t seed = 99) {
    std::vector<int32_t> v;
    for (int64_t i = 0; i < frames * channels; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double x = (static_cast<int32_t>(seed) / 2147483648.0) * level;
        v.push_back(static_cast<int32_t>(std::llround(x * 2147483647.0) &
                                         ~((int64_t{1} << (32 - bits)) - 1)));
    }
    return v;
}

void write_wav(const fs::path &p, const std::vector<int32_t> &s, int channels, int rate,
               int subtype) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = SF_FORMAT_WAV | subtype;
    SNDFILE *f = sf_open(p.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_writef_int(f, s.data(), static_cast<sf_count_t>(s.size()) / channels);
    sf_close(f);
}

std::vector<int32_t> read_wav(const fs::path &p) {
    SF_INFO info{};
    SNDFILE *f = sf_open(p.c_str(), SFM_READ, &info);
    if (!f) {
        ADD_FAILURE() << p << ": " << sf_strerror(nullptr);
        return {};
    }
    std::vector<int32_t> s(static_cast<size_t>(info.frames * info.channels));
    sf_readf_int(f, s.data(), info.frames);
    sf_close(f);
    return s;
}

// The groups `peq check` prints: for each, its channels (0-based) and the
// record bands with the residual it reports.
struct CheckedGroup {
    std::vector<int> channels;
    std::vector<peq_band> bands;
    std::vector<double> residuals;
};

std::vector<CheckedGroup> parse_check(const std::string &out) {
    std::vector<CheckedGroup> groups;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("  ", 0) == 0 && line[2] != ' ' && line.back() == ':') {
            CheckedGroup g;
            if (line.find("all channels") != std::string::npos)
                for (int c = 0; c < PEQ_MAX_CHANNELS; ++c) g.channels.push_back(c);
            for (size_t p = line.find_first_of("0123456789"); p != std::string::npos;
                 p = line.find_first_of("0123456789", line.find_first_not_of("0123456789", p)))
                g.channels.push_back(std::stoi(line.substr(p)) - 1);
            groups.push_back(g);
            continue;
        }
        char type[16];
        double f, g, q = 0.7;
        if (groups.empty() ||
            std::sscanf(line.c_str(), " %15s %lf Hz %lf dB Q %lf", type, &f, &g, &q) < 3)
            continue;
        const std::string t = type;
        if (t != "peak" && t != "lowshelf" && t != "highshelf") continue;
        groups.back().bands.push_back({static_cast<int32_t>(std::lround(f * 10)),
                                       static_cast<int32_t>(std::lround(g * 10)),
                                       t == "peak" ? static_cast<int32_t>(std::lround(q * 10)) : 7,
                                       t == "peak"       ? PEQ_BAND_PEAK
                                       : t == "lowshelf" ? PEQ_BAND_LOW_SHELF
                                                         : PEQ_BAND_HIGH_SHELF});
        const auto w = line.find("within ");
        groups.back().residuals.push_back(w == std::string::npos ? -1
                                                                 : std::stod(line.substr(w + 7)));
    }
    return groups;
}

// The device stream of these groups from its first frame, 16-bit frames of 256.
std::vector<int32_t> device_stream(const std::vector<CheckedGroup> &groups, int32_t master_gain,
                                   const std::vector<int32_t> &in, int channels, int rate) {
    peq_ppp_desc desc{};
    peq_query_ppp_mem(&desc);
    std::vector<std::max_align_t> block(
        static_cast<size_t>(desc.block_size) / sizeof(std::max_align_t) + 1);
    desc.block_base = block.data();
    peq_ppp_init(&desc);
    peq_frame_params p{};
    for (size_t g = 0; g < groups.size(); ++g) {
        for (size_t b = 0; b < groups[g].bands.size(); ++b) p.bands[g][b] = groups[g].bands[b];
        p.band_count[g] = static_cast<int32_t>(groups[g].bands.size());
        for (int c : groups[g].channels) p.group_map |= static_cast<int32_t>(g) << (3 * c);
    }
    p.channel_mask = (1 << channels) - 1;
    p.max_updates = 4;
    p.master_gain = master_gain;
    p.frame_len = 256;
    p.bits_per_sample = 16;
    p.sample_rate = rate;
    p.channel_count = channels;
    std::vector<int16_t> frame(static_cast<size_t>(256 * channels));
    p.in_buf = frame.data();
    p.out_buf = frame.data();
    peq_frame_info info;
    std::vector<int32_t> out;
    for (size_t at = 0; at < in.size(); at += frame.size()) {
        for (size_t k = 0; k < frame.size(); ++k)
            frame[k] = at + k < in.size() ? static_cast<int16_t>(in[at + k] >> 16) : int16_t{0};
        EXPECT_EQ(peq_ppp_frame(&desc, &p, &info), PEQ_OK);
        for (size_t k = 0; k < frame.size() && at + k < in.size(); ++k)
            out.push_back(
                static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(frame[k])) << 16));
    }
    return out;
}

struct Fixture {
    const char *file;
    int32_t master_gain;
    // The filters as their program defines them, by group in check's order.
    std::vector<std::vector<CookbookRef>> groups;
};

// Equalizer APO's shelves: S 0.9 at the midpoint Fc without Q or slope; LS
// and HS given a Q take Fc as the corner, 10^(|g| / (80 S)) from the
// midpoint in plain Hz, S = 1 / ((1/Q^2 - 2) / (A + 1/A) + 1).
double corner_mid(double corner, double g, double q, bool low) {
    const double a = std::pow(10.0, g / 40.0);
    const double slope = 1.0 / ((1.0 / (q * q) - 2.0) / (a + 1.0 / a) + 1.0);
    const double k = std::pow(10.0, std::fabs(g) / (80.0 * slope));
    return low ? corner * k : corner / k;
}

const Fixture fixtures[] = {
    {"autoeq_ParametricEQ.txt",
     -61,
     {{{CookbookRef::low_shelf, 105, 5.5, 0.70},
       {CookbookRef::peak, 180, -3.2, 0.61},
       {CookbookRef::peak, 1330, 2.4, 1.41},
       {CookbookRef::peak, 2990, -4.1, 2.07},
       {CookbookRef::peak, 4560, 3.6, 3.30},
       {CookbookRef::peak, 6100, -2.6, 4.58},
       {CookbookRef::peak, 8020, 1.9, 1.22},
       {CookbookRef::peak, 9750, -1.2, 5.00},
       {CookbookRef::peak, 12400, 0.9, 2.90},
       {CookbookRef::high_shelf, 10000, -2.3, 0.70}}}},
    {"rew_filters.txt",
     0,
     {{{CookbookRef::peak, 63, -5, 4},
       {CookbookRef::peak, 125, -3.5, 2},
       {CookbookRef::low_shelf, 80, 3, 0, 0, 0.9},
       {CookbookRef::peak, 220, -2, 8},
       {CookbookRef::high_shelf, corner_mid(8000, -1.5, 1.0, false), -1.5, 1.0}}}},
    {"apo_channels.txt",
     -30,
     {{{CookbookRef::peak, 100, 4, 1}, {CookbookRef::high_shelf, 12000, 1, 0, 0, 0.9}},
      {{CookbookRef::peak, 3000, -2.5, 2}, {CookbookRef::high_shelf, 12000, 1, 0, 0, 0.9}},
      {{CookbookRef::high_shelf, 12000, 1, 0, 0, 0.9}}}},
};

// Every record band `check` prints follows its filter's cookbook response
// within the residual it prints; `process` runs exactly those records at
// the file's rate.
TEST(Import, CheckedRecordsFollowTheCookbookAndProcessRunsThem) {
    for (const auto &fx : fixtures)
        for (int rate : {44100, 48000}) {
            SCOPED_TRACE(std::string(fx.file) + " at " + std::to_string(rate));
            const auto dir = scratch();
            const ToolRun check = tool_test::peq(
                "check --rate " + std::to_string(rate) + " " + fixture(fx.file), dir);
            ASSERT_EQ(check.status, 0) << check.err;
            const auto groups = parse_check(check.out);
            ASSERT_EQ(groups.size(), fx.groups.size()) << check.out;
            for (size_t g = 0; g < groups.size(); ++g) {
                ASSERT_EQ(groups[g].bands.size(), fx.groups[g].size()) << check.out;
                for (size_t b = 0; b < groups[g].bands.size(); ++b) {
                    double worst = 0;
                    for (double f : peq::test::judged_frequencies(rate, 1500))
                        worst = std::max(
                            worst, std::fabs(peq::test::words_db(groups[g].bands[b], rate, f) -
                                             peq::test::cookbook_db(fx.groups[g][b], rate, f)));
                    EXPECT_LE(worst, groups[g].residuals[b] + 0.01)
                        << "group " << g << " band " << b;
                    EXPECT_LE(groups[g].residuals[b], 0.5);
                }
            }
            const auto in = noise(2, 9000, 0.2, 16);
            write_wav(dir / "in.wav", in, 2, rate, SF_FORMAT_PCM_16);
            const ToolRun r = tool_test::peq(
                "process in.wav out.wav --as-device -q --import " + fixture(fx.file), dir);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(read_wav(dir / "out.wav"),
                      device_stream(groups, fx.master_gain, in, 2, rate));
        }
}

TEST(Import, ResponsePlotsTheSourceCurveBesideOurs) {
    const auto dir = scratch();
    const ToolRun r =
        tool_test::peq("response --import " + fixture("rew_filters.txt") + " --csv curve.csv", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream csv(dir / "curve.csv");
    std::string line;
    std::getline(csv, line);
    EXPECT_NE(line.find("group0_source_db"), std::string::npos) << line;
    const auto &ref = fixtures[1].groups[0];
    int rows = 0;
    while (std::getline(csv, line)) {
        double f, designed, designed_deg, words, words_deg, source;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf", &f, &designed, &designed_deg,
                              &words, &words_deg, &source),
                  6);
        double want = 0;
        for (const auto &c : ref) want += peq::test::cookbook_db(c, 48000, f);
        EXPECT_NEAR(source, want, 1e-3) << f;
        if (f >= 20 && f <= 20000) {
            EXPECT_NEAR(words, want, 0.31) << f;  // check reports the HS Q 1 shelf at 0.30 dB
        }
        ++rows;
    }
    EXPECT_GT(rows, 500);
}

// Files that are no settings: each named, nothing written.
TEST(Import, SettingsFilesUsersGetWrong) {
    const auto dir = scratch();
    write_wav(dir / "good.wav", noise(1, 4800, 0.1, 16), 1, 48000, SF_FORMAT_PCM_16);
    std::ofstream(dir / "bom.txt", std::ios::binary)
        << "\xef\xbb\xbfPreamp: -8.0 dB\r\nFilter 1: ON PK Fc 1000 Hz Gain 6.0 dB Q 1.0\r\n";
    std::ofstream(dir / "a.txt") << "Filter: ON PK Fc 100 Hz Gain 3 dB Q 2\nInclude: b.txt\n";
    std::ofstream(dir / "b.txt") << "Include: a.txt\n";
    std::ofstream(dir / "script.json") << "[{\"frame\": 0,\n  \"master_gain_db\": 1e999}]\n";
    {
        std::ofstream big(dir / "big.json");
        big << "{\"scene\": 1, \"description\": \"" << std::string(2 << 20, 'x') << "\"}";
    }
    struct Case {
        const char *args;
        int status;
        const char *message;
    };
    for (const Case &c :
         {Case{"process good.wav out.wav --import good.wav", 1,
               "no equalizer settings in good.wav"},
          Case{"check good.wav --import", 1, "no equalizer settings in good.wav"},
          Case{"process good.wav out.wav --import a.txt", 1, "b.txt:1:1: Include cycle"},
          Case{"process good.wav out.wav --config big.json", 1,
               "big.json is larger than 1 MiB: not a settings file"},
          Case{"process good.wav out.wav --config .", 1, ". is a directory"},
          Case{"check /dev/zero", 1, "/dev/zero is a character device, not a settings file"},
          Case{"process good.wav out.wav --scene 3 --script script.json", 1,
               "script.json:2:21: invalid JSON: the number 1e999 is out of range"}}) {
        SCOPED_TRACE(c.args);
        const ToolRun r = tool_test::peq(c.args, dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "out.wav"));
    }
    // The byte-order mark loses nothing: the preamp is read, no line ignored.
    const ToolRun bom = tool_test::peq("check bom.txt", dir);
    EXPECT_EQ(bom.status, 0) << bom.err;
    EXPECT_NE(bom.out.find("master gain -8.0 dB"), std::string::npos) << bom.out;
    EXPECT_EQ(bom.err.find("line ignored"), std::string::npos) << bom.err;
}

// H(f) of the tool's output over its input, from white noise: cross
// spectrum over auto spectrum, averaged over Hann-windowed segments.
double transfer_db(const std::vector<int32_t> &x, const std::vector<int32_t> &y, double f,
                   double rate) {
    const size_t L = 4096;
    std::complex<double> xy = 0;
    double xx = 0;
    for (size_t start = 4096; start + L <= x.size() - 4096; start += L / 2) {
        std::complex<double> X = 0, Y = 0;
        for (size_t n = 0; n < L; ++n) {
            const double w =
                0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(n) / static_cast<double>(L));
            const std::complex<double> e =
                std::polar(w, -2 * M_PI * f * static_cast<double>(n) / rate);
            X += static_cast<double>(x[start + n]) * e;
            Y += static_cast<double>(y[start + n]) * e;
        }
        xy += Y * std::conj(X);
        xx += std::norm(X);
    }
    return 20 * std::log10(std::abs(xy) / xx);
}

// A custom +6 dB peak in zero-phase mode measures +6 dB, as configured: the
// tool sends half the gain, which both passes apply. The record as written
// (--as-device, the device's own stream) doubles it. Levels are relative to
// the gain stage's -6 dB (entry 28 of the gain table, 1026 / 2048).
TEST(Import, ZeroPhaseCustomPeakMeasuresItsGain) {
    const auto dir = scratch();
    const int rate = 48000;
    const auto in = noise(1, 4 * rate, 0.1, 32);
    write_wav(dir / "noise.wav", in, 1, rate, SF_FORMAT_PCM_32);
    std::ofstream(dir / "peak.json")
        << R"({"groups": [{"bands": [{"type": "peak", "freq_hz": 1000, "gain_db": 6, "q": 1.4}]}]})";
    const double stage = 20 * std::log10(1026.0 / 2048.0);
    const ToolRun r = tool_test::peq(
        "process noise.wav out.wav --config peak.json --zero-phase --bits 32 -q", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto out = read_wav(dir / "out.wav");
    ASSERT_EQ(out.size(), in.size());
    EXPECT_NEAR(transfer_db(in, out, 1000, rate) - stage, 6.0, 0.1);
    EXPECT_NEAR(transfer_db(in, out, 100, rate) - stage, 0.0, 0.2);

    const ToolRun dev = tool_test::peq(
        "process noise.wav dev.wav --config peak.json --zero-phase --bits 32 --as-device -q", dir);
    ASSERT_EQ(dev.status, 0) << dev.err;
    auto delayed = read_wav(dir / "dev.wav");
    delayed.erase(delayed.begin(), delayed.begin() + 256);  // the device's one frame of latency
    delayed.resize(in.size(), 0);
    EXPECT_NEAR(transfer_db(in, delayed, 1000, rate) - stage, 12.0, 0.2);

    // The plot shows what is delivered, and with --as-device the record.
    for (const auto &[flag, want] :
         {std::pair<std::string, double>{"", 6.0}, {" --as-device", 12.0}}) {
        const ToolRun resp =
            tool_test::peq("response --config peak.json --zero-phase --csv c.csv" + flag, dir);
        ASSERT_EQ(resp.status, 0) << resp.err;
        std::ifstream csv(dir / "c.csv");
        std::string line;
        bool found = false;
        while (std::getline(csv, line)) {
            double f, d, dd, w;
            if (std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf", &f, &d, &dd, &w) == 4 && f == 1000.0) {
                EXPECT_NEAR(w, want, 0.05) << flag;
                found = true;
            }
        }
        EXPECT_TRUE(found);
    }
}

// `fit` recovers a known cookbook chain from AutoEQ's GraphicEQ.txt of it;
// File names are bytes: a Latin-1 name (not UTF-8) still gives a fit, its
// JSON valid, the byte replaced in the name.
TEST(Import, FitOfALatin1FileName) {
    const auto dir = scratch();
    std::ofstream(dir / "r\xe9ponse.txt") << "GraphicEQ: 20 0; 1000 3; 20000 0\n";
    const ToolRun fit = tool_test::peq("fit \"$(printf 'r\\351ponse.txt')\" -o fitted.json", dir);
    ASSERT_EQ(fit.status, 0) << fit.err;
    const auto cfg = nlohmann::json::parse(slurp(dir / "fitted.json"));
    EXPECT_EQ(cfg["groups"][0]["name"], "r\xef\xbf\xbdponse.txt");
}

// `export` writes cookbook values that reproduce the record.
TEST(Import, FitAndExport) {
    const auto dir = scratch();
    const auto &chain = fixtures[0].groups[0];
    std::string line = "GraphicEQ: ";
    std::vector<double> freqs;
    for (double f = 20; f < 20000; f *= 1.03) freqs.push_back(f);
    for (size_t i = 0; i < freqs.size(); ++i) {
        double d = 0;
        for (const auto &c : chain) d += peq::test::cookbook_db(c, 48000, freqs[i]);
        char b[64];
        std::snprintf(b, sizeof b, "%s%.2f %.3f", i ? "; " : "", freqs[i], d);
        line += b;
    }
    std::ofstream(dir / "GraphicEQ.txt") << line << "\n";
    const ToolRun fit = tool_test::peq("fit GraphicEQ.txt -o fitted.json", dir);
    ASSERT_EQ(fit.status, 0) << fit.err;
    EXPECT_NE(fit.err.find("largest error"), std::string::npos) << fit.err;
    const auto cfg = nlohmann::json::parse(slurp(dir / "fitted.json"));
    std::vector<peq_band> bands;
    for (const auto &b : cfg["groups"][0]["bands"]) {
        const std::string t = b["type"];
        bands.push_back(
            {static_cast<int32_t>(std::lround(b["freq_hz"].get<double>() * 10)),
             static_cast<int32_t>(std::lround(b["gain_db"].get<double>() * 10)),
             t == "peak" ? static_cast<int32_t>(std::lround(b["q"].get<double>() * 10)) : 7,
             t == "peak"       ? PEQ_BAND_PEAK
             : t == "lowshelf" ? PEQ_BAND_LOW_SHELF
                               : PEQ_BAND_HIGH_SHELF});
    }
    ASSERT_LE(bands.size(), 10u);
    double worst = 0;
    for (double f : peq::test::judged_frequencies(48000, 1000)) {
        double ours = 0, want = 0;
        for (const auto &b : bands) ours += peq::test::words_db(b, 48000, f);
        for (const auto &c : chain) want += peq::test::cookbook_db(c, 48000, f);
        worst = std::max(worst, std::fabs(ours - want));
    }
    EXPECT_LE(worst, 0.2);
    EXPECT_EQ(tool_test::peq("check fitted.json", dir).status, 0);

    for (const char *format : {"apo", "camilladsp"}) {
        SCOPED_TRACE(format);
        const ToolRun e = tool_test::peq(
            std::string("export fitted.json --format ") + format + " -o exported.txt", dir);
        ASSERT_EQ(e.status, 0) << e.err;
        const std::string text = slurp(dir / "exported.txt");
        std::vector<CookbookRef> written;
        std::istringstream in(text);
        CookbookRef cur;
        for (std::string l; std::getline(in, l);) {
            char type[16];
            double f, g, q;
            if (std::sscanf(l.c_str(), "Filter %*d: ON %15s Fc %lf Hz Gain %lf dB Q %lf", type, &f,
                            &g, &q) == 4) {
                const std::string t = type;
                written.push_back({t == "PK"    ? CookbookRef::peak
                                   : t == "LSC" ? CookbookRef::low_shelf
                                                : CookbookRef::high_shelf,
                                   f, g, q});
            } else if (std::sscanf(l.c_str(), " type: %15s", type) == 1) {
                const std::string t = type;
                cur.kind = t == "Peaking"    ? CookbookRef::peak
                           : t == "Lowshelf" ? CookbookRef::low_shelf
                                             : CookbookRef::high_shelf;
            } else if (std::sscanf(l.c_str(), " freq: %lf", &f) == 1) {
                cur.f0 = f;
            } else if (std::sscanf(l.c_str(), " gain: %lf", &g) == 1) {
                cur.gain_db = g;
            } else if (std::sscanf(l.c_str(), " q: %lf", &q) == 1) {
                cur.q = q;
                written.push_back(cur);
            }
        }
        ASSERT_EQ(written.size(), bands.size()) << text;
        for (size_t k = 0; k < bands.size(); ++k)
            for (double f : peq::test::judged_frequencies(48000, 300))
                ASSERT_NEAR(peq::test::cookbook_db(written[k], 48000, f),
                            peq::test::words_db(bands[k], 48000, f), 0.01)
                    << k;
    }
}

// AutoEQ's file through `export` and back, as a user does it: the second
// export is the first byte for byte (the same name in other folders), with
// the file's Preamp as written and the gain stage's level in a comment.
TEST(Import, ApoExportRoundTripIsByteStable) {
    const auto dir = scratch();
    for (const char *d : {"a", "b", "c"}) fs::create_directories(dir / d);
    fs::copy_file(std::string(PEQ_FIXTURES) + "/autoeq_ParametricEQ.txt", dir / "a" / "eq.txt");
    for (const char *step : {"cd a && ", "cd b && "}) {
        const std::string to = step[3] == 'a' ? "../b/eq.txt" : "../c/eq.txt";
        const ToolRun r = tool_test::shell(
            std::string(step) + tool_test::tool + " export eq.txt --format apo -o " + to, dir);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const std::string once = slurp(dir / "b" / "eq.txt"), twice = slurp(dir / "c" / "eq.txt");
    EXPECT_NE(once.find("\nPreamp: -6.10 dB\n"), std::string::npos) << once;
    // -6.1 dB less 6 dB of headroom, in the table's step toward 0 dB: -12.0 dB.
    EXPECT_NE(once.find("# stage applies -12.0"), std::string::npos) << once;
    EXPECT_EQ(once, twice);
}

// A 5.1 config: `export` covers its six channels unless told, every group
// in a Channel section; for 2 channels it says what it leaves out.
TEST(Import, ExportCoversEveryChannelsGroup) {
    const auto dir = scratch();
    std::ofstream(dir / "surround.json") << R"({"groups": [
        {"name": "front", "bands": [{"type": "peak", "freq_hz": 1000, "gain_db": 3, "q": 1}]},
        {"name": "centre", "bands": [{"type": "peak", "freq_hz": 2000, "gain_db": -2, "q": 2}]},
        {"name": "sub", "bands": [{"type": "lowshelf", "freq_hz": 60, "gain_db": 4}]}],
      "channel_groups": [0, 0, 1, 2, 0, 0]})";
    const ToolRun all = tool_test::peq("export surround.json --format apo", dir);
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_NE(all.out.find("for 6 channels"), std::string::npos) << all.out;
    for (const char *section : {"Channel: 1 2 5 6\n", "Channel: 3\n", "Channel: 4\n"})
        EXPECT_NE(all.out.find(section), std::string::npos) << section << all.out;
    EXPECT_EQ(all.err.find("warning"), std::string::npos) << all.err;
    const ToolRun two =
        tool_test::peq("export surround.json --format camilladsp --channels 2", dir);
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_NE(two.err.find("warning: group 'centre' (on channel 3) is left out of a 2-channel "
                           "export; --channels 3 writes it"),
              std::string::npos)
        << two.err;
    EXPECT_NE(two.err.find("warning: group 'sub' (on channel 4) is left out of a 2-channel export; "
                           "--channels 4 writes it"),
              std::string::npos)
        << two.err;
    EXPECT_EQ(two.out.find("peq_2_1"), std::string::npos) << two.out;
}

}  // namespace

// A 0 dB filter is no band at any rate: the output of a file of them is,
// byte for byte, that of a file without filters (at 96 kHz and above such a
// filter once became a band walked to half the rate, a loud ultrasonic tone).
TEST(Import, ZeroGainFiltersMakeNoBandAtAnyRate) {
    struct Kind {
        const char *type;
        bool q;
    };
    const Kind kinds[] = {{"PK", true}, {"LSC", true}, {"HSC", true}, {"LS", false}, {"HS", false}};
    for (int rate : {44100, 88200, 96000, 192000, 384000}) {
        const auto dir = scratch();
        write_wav(dir / "in.wav", noise(2, 6000, 0.1, 24), 2, rate, SF_FORMAT_PCM_24);
        std::ofstream(dir / "flat.txt") << "Preamp: 0 dB\n";
        const ToolRun flat = tool_test::peq("process in.wav flat.wav -q --import flat.txt", dir);
        ASSERT_EQ(flat.status, 0) << flat.err;
        for (const Kind &k : kinds) {
            SCOPED_TRACE(std::string(k.type) + " at " + std::to_string(rate));
            std::ofstream z(dir / "z.txt");
            z << "Preamp: 0 dB\n";
            int n = 0;
            for (const char *f : {"30", "1000", "15000"})
                for (const char *q : {"0.5", "1", "5"}) {
                    ++n;
                    z << "Filter " << n << ": ON " << k.type << " Fc " << f << " Hz Gain "
                      << (n % 2 ? "0" : "0.0") << " dB";
                    if (k.q) z << " Q " << q;
                    z << "\n";
                    if (!k.q) break;
                }
            z.close();
            const ToolRun check = tool_test::peq("check z.txt --rate " + std::to_string(rate), dir);
            ASSERT_EQ(check.status, 0) << check.err;
            EXPECT_NE(check.out.find("0 groups with 0 bands"), std::string::npos) << check.out;
            EXPECT_NE(check.err.find("a filter of 0 dB changes nothing; no band is made for it"),
                      std::string::npos);
            const ToolRun r = tool_test::peq("process in.wav out.wav -q --import z.txt", dir);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(slurp(dir / "out.wav"), slurp(dir / "flat.wav"));
        }
    }
}

// The rule against bands that ring or latch keeps the files people have:
// these AutoEQ, REW and Equalizer APO files run at every rate from 44.1 to
// 384 kHz; at 16 kHz their high bands are refused with the limit named
// (at or above half the rate, or a shelf fitted just below it that rings).
TEST(Import, EverydayFilesRunAtEveryRateTheyFitBelowHalfOf) {
    const auto dir = scratch();
    for (const char *f : {"autoeq_ParametricEQ.txt", "rew_filters.txt", "apo_channels.txt"}) {
        for (int rate : {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000}) {
            const ToolRun r =
                tool_test::peq("check --rate " + std::to_string(rate) + " " + fixture(f), dir);
            EXPECT_EQ(r.status, 0) << f << " at " << rate << ": " << r.err;
        }
        const ToolRun low = tool_test::peq("check --rate 16000 " + fixture(f), dir);
        EXPECT_EQ(low.status, 1) << f;
        EXPECT_NE(low.err.find("half the sampling rate (8000.0 Hz at 16000 Hz)"), std::string::npos)
            << low.err;
    }
}
