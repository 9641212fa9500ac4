// Writes the golden file of the design tests: coefficient records of a few
// thousand bands and crossovers, window tables for several frame lengths,
// and single function values, all computed with GNU MPFR's correctly rounded
// tan, pow, sin and cos and the designs' double arithmetic, step for step.
// It does not use the library, so the file is an independent reference: the
// tests compare the library with it bit for bit on every target.
//
//   gen_design_golden > tests/design/golden/design_golden.txt
//
// The selection is fixed (a seeded std::mt19937, whose output the standard
// defines), so the output is the same wherever it runs; a host test runs it
// again and compares with the checked-in file.
//
// Function records hold the arguments, among the ones the designs form,
// whose exact results lie closest to a midpoint between two doubles (the
// cases a C library most often gets wrong), and a few found closer still by
// a search, which the library's fast paths hand to their slow paths.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

#include "mpfr_design.hpp"
#include "mpfr_ref.hpp"

namespace {

namespace ref = peq::mpfr_ref;

// --- The designs, from their definition, with MPFR's functions (mpfr_design.hpp). ---

int32_t trunc_sat(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}
int32_t q31(double q) {
    return trunc_sat(std::ldexp(q, 31) + 0.5);
}
int32_t q15(double q) {
    return static_cast<int16_t>(static_cast<uint16_t>(trunc_sat(std::ldexp(q, 15) + 0.5)));
}

struct Words {
    int32_t w[6];  // neg_a1 b0 b2 scale neg_a2 b1
};

// Words of a design: feed-forward quotients over d_ff, the feedback ones
// negated over d_fb.
template <typename Round>
Words words_of(const ref::Design &d, Round round) {
    return {{round(-(d.a1 / d.d_fb)), round(d.b0 / d.d_ff), round(d.b2 / d.d_ff), d.scale,
             round(-(d.a2 / d.d_fb)), round(d.b1 / d.d_ff)}};
}

Words peak(int32_t fs, int32_t fc, int32_t gain, int32_t q) {
    return words_of(ref::peak_design(fs, fc, gain, q), q31);
}

Words shelf(int32_t fs, int32_t fc, int32_t gain, int32_t type) {
    return words_of(ref::shelf_design(fs, fc, gain, type), q31);
}

Words crossover(int32_t fs, int32_t fc, int32_t type) {
    return words_of(ref::crossover_design(fs, fc, type), q15);
}

double window_angle(int32_t i, int32_t n) {
    return (i * 6.2831852) / (2 * n + 1);
}

int32_t window_weight(int32_t i, int32_t n) {
    const double v = (1.0 - ref::cos(window_angle(i, n))) / 2.0 * 32768.0 + 0.5;
    const int32_t t = static_cast<int32_t>(v);
    return t >= 32768 ? 32767 : t;
}

// --- Selection. ---

// Band settings whose tan argument (fc * (3.1415926 / fs)) / 10 has its tan
// within 2^-27.9 ulp of a midpoint between two doubles, and arguments y
// with 10^y within 2^-30.3 ulp of one: far closer than the sampled
// arguments below come (2^-22.4 for tan), so that the library's fast paths,
// whose rounding margins are 2^-25 and 2^-29 ulp, must hand them to their
// slow paths. Found by a search over random rates from 8 kHz to 192 kHz
// and random y in (-10, 10); the distances are MPFR's.
struct HardBand {
    int32_t fs, fc;
};
constexpr HardBand kHardTan[] = {{151215, 527},   {85447, 240087},  {130131, 158542},
                                 {59227, 217945}, {182586, 170005}, {10172, 4597}};
constexpr double kHardExp10[] = {-0x1.25898976714fp+3, -0x1.8860c045ae8c2p+2, -0x1.ce5f019afa0bcp+2,
                                 -0x1.c969cf09608f3p+2, -0x1.8235019865156p+0};

constexpr int32_t kRates[] = {8000,  11025, 16000, 22050, 24000,  32000,
                              44100, 48000, 88200, 96000, 176400, 192000};
constexpr int32_t kGains[] = {-600, -240, -120, -60, -15, -1, 0, 1, 15, 60, 120, 240};
constexpr int32_t kQs[] = {1, 3, 7, 14, 30, 100};

std::mt19937 rng(20240611u);
uint32_t pick(uint32_t n) {
    return static_cast<uint32_t>(rng() % n);
}

// Band frequencies of one rate: log-spaced from 20 Hz to 0.45 fs, and the
// ends (0, 0.1 Hz, Nyquist and its neighbours).
std::vector<int32_t> frequencies(int32_t fs) {
    std::vector<int32_t> f = {0, 1, 5 * fs - 1, 5 * fs, 5 * fs + 1};
    for (int k = 0; k < 12; ++k) {
        const double hz = 20.0 * std::pow(0.45 * fs / 20.0, k / 11.0);
        f.push_back(static_cast<int32_t>(std::lround(hz * 10.0)));
    }
    return f;
}

void print_words(const Words &w) {
    for (const int32_t v : w.w) std::printf(" %" PRId32, v);
    std::printf("\n");
}

void band_record(int32_t fs, int32_t fc, int32_t gain, int32_t q, int32_t type) {
    std::printf("band %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32, fs, fc, gain, q,
                type);
    print_words(type == 0 ? peak(fs, fc, gain, q) : shelf(fs, fc, gain, type));
}

void crossover_record(int32_t fs, int32_t fc, int32_t type) {
    std::printf("xover %" PRId32 " %" PRId32 " %" PRId32, fs, fc, type);
    print_words(crossover(fs, fc, type));
}

struct Hard {
    double dist;
    double x;
};

// The count arguments of xs whose f lies closest to a midpoint.
std::vector<double> hardest(ref::Fn f, const std::vector<double> &xs, size_t count) {
    std::vector<Hard> h;
    h.reserve(xs.size());
    for (const double x : xs) h.push_back({ref::midpoint_distance(f, x), x});
    count = std::min(count, h.size());
    std::partial_sort(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(count), h.end(),
                      [](const Hard &a, const Hard &b) {
                          return a.dist < b.dist || (a.dist == b.dist && a.x < b.x);
                      });
    std::vector<double> out;
    for (size_t i = 0; i < count; ++i) out.push_back(h[i].x);
    return out;
}

void function_records(const char *name, double (*f)(double), const std::vector<double> &xs) {
    for (const double x : xs)
        std::printf("f %s %016" PRIx64 " %016" PRIx64 "\n", name, ref::bits(x), ref::bits(f(x)));
}

}  // namespace

int main() {
    std::printf(
        "# Golden design records, from MPFR's correctly rounded tan, pow, sin and cos\n"
        "# (tools/golden/gen_design_golden). Words in record order neg_a1 b0 b2 scale neg_a2 b1.\n"
        "# band RATE FC GAIN Q TYPE WORDS / xover RATE FC TYPE WORDS / window N W(1)..W(N)\n"
        "# f FUNCTION ARG RESULT (IEEE bits in hex)\n");

    // Bands: every rate, type and frequency with two (gain, q) pairs, then
    // random bands over the usable ranges, then degenerate settings.
    for (const int32_t fs : kRates)
        for (int32_t type = 0; type < 3; ++type)
            for (const int32_t fc : frequencies(fs))
                for (int k = 0; k < 2; ++k)
                    band_record(fs, fc, kGains[pick(12)], kQs[pick(6)], type);
    for (int k = 0; k < 1400; ++k) {
        const int32_t fs = kRates[pick(12)];
        band_record(fs, static_cast<int32_t>(pick(static_cast<uint32_t>(5 * fs + 1))),
                    static_cast<int32_t>(pick(841)) - 600, 1 + static_cast<int32_t>(pick(1000)),
                    static_cast<int32_t>(pick(3)));
    }
    const int32_t odd[][4] = {{0, 10000, 60, 7},
                              {-48000, 10000, 60, 7},
                              {1, 10000, 60, 7},
                              {2147483647, 10000, 60, 7},
                              {48000, -10000, 60, 7},
                              {48000, 2147483647, 60, 7},
                              {48000, -2147483647 - 1, -60, 7},
                              {48000, 10000, 2147483647, 7},
                              {48000, 10000, -2147483647 - 1, 7},
                              {48000, 10000, 61650, 7},
                              {48000, 10000, 61651, 7},
                              {48000, 10000, -61500, 7},
                              {48000, 10000, -64700, 7},
                              {48000, 10000, -64800, 7},
                              {48000, 10000, 4600, 7},
                              {48000, 10000, 60, 0},
                              {48000, 10000, 60, -7},
                              {44100, 220500, 120, 10},
                              {44100, 220501, 120, 10},
                              {7, 35, 60, 7}};
    for (const auto &o : odd)
        for (int32_t type = 0; type < 3; ++type) band_record(o[0], o[1], o[2], o[3], type);
    for (const auto &h : kHardTan)
        for (int32_t type = 0; type < 3; ++type) band_record(h.fs, h.fc, 60, 7, type);

    // Crossovers.
    for (const int32_t fs : kRates)
        for (const int32_t fc : frequencies(fs))
            for (const int32_t type : {3, 4}) crossover_record(fs, fc, type);
    for (int k = 0; k < 300; ++k) {
        const int32_t fs = kRates[pick(12)];
        crossover_record(fs, static_cast<int32_t>(pick(static_cast<uint32_t>(5 * fs + 1))),
                         3 + static_cast<int32_t>(pick(2)));
    }
    for (const auto &o : odd)
        for (const int32_t type : {3, 4}) crossover_record(o[0], o[1], type);

    // Windows.
    for (const int32_t n :
         {1, 2, 3, 4, 5, 8, 16, 64, 100, 128, 255, 256, 257, 480, 512, 1000, 1023, 1024}) {
        std::printf("window %" PRId32, n);
        for (int32_t i = 1; i <= n; ++i) std::printf(" %" PRId32, window_weight(i, n));
        std::printf("\n");
    }

    // tan: the hardest design arguments at 44.1 and 48 kHz, and at random
    // rates; fixed and special arguments.
    std::vector<double> xs;
    for (const int32_t fs : {44100, 48000})
        for (int32_t fc = 1; fc <= 5 * fs + 5; ++fc) xs.push_back((fc * (3.1415926 / fs)) / 10.0);
    std::vector<double> tan_args = hardest(mpfr_tan, xs, 300);
    xs.clear();
    for (int k = 0; k < 200000; ++k) {
        const auto fs = static_cast<int32_t>(1 + pick(400000));
        const auto fc = static_cast<int32_t>(rng());
        xs.push_back((fc * (3.1415926 / fs)) / 10.0);
    }
    for (const double x : hardest(mpfr_tan, xs, 150)) tan_args.push_back(x);
    for (const auto &h : kHardTan) tan_args.push_back((h.fc * (3.1415926 / h.fs)) / 10.0);
    const double specials[] = {0.0,
                               -0.0,
                               0x1p-1074,
                               -0x1p-1022,
                               0x1p-27,
                               0x1.fffffffffffffp-28,
                               0.7853981633974483,
                               1.5707963267948966,
                               -1.5707963267948966,
                               3.141592653589793,
                               0x1p31,
                               1e22,
                               0x1.fffffffffffffp1023,
                               HUGE_VAL,
                               -HUGE_VAL,
                               NAN};
    for (const double x : specials) tan_args.push_back(x);
    function_records("tan", ref::tan, tan_args);

    // sin and cos: the hardest window and crossover angles, and specials.
    xs.clear();
    for (int32_t n = 1; n <= 1024; ++n)
        for (int32_t i = 1; i <= n; ++i) xs.push_back(window_angle(i, n));
    std::vector<double> sin_args = hardest(mpfr_sin, xs, 200),
                        cos_args = hardest(mpfr_cos, xs, 200);
    xs.clear();
    for (int k = 0; k < 200000; ++k) {
        const int32_t fs = k % 2 == 0 ? kRates[pick(12)] : static_cast<int32_t>(rng());
        const int32_t fc = k % 2 == 0
                               ? static_cast<int32_t>(pick(static_cast<uint32_t>(5 * fs + 1)))
                               : static_cast<int32_t>(rng());
        xs.push_back(((fc / 10.0) * 6.2831852) / fs);
    }
    for (const double x : hardest(mpfr_sin, xs, 150)) sin_args.push_back(x);
    for (const double x : hardest(mpfr_cos, xs, 150)) cos_args.push_back(x);
    for (const double x : specials) {
        sin_args.push_back(x);
        cos_args.push_back(x);
    }
    function_records("sin", ref::sin, sin_args);
    function_records("cos", ref::cos, cos_args);

    // 10^y: every integer y that does not overflow or underflow plainly
    // (10^23 is a midpoint), the hardest gains, the edges of overflow and
    // underflow, and specials.
    std::vector<double> exp_args;
    for (int32_t y = -330; y <= 310; ++y) exp_args.push_back(y);
    xs.clear();
    for (int32_t g = -70000; g <= 70000; ++g) xs.push_back(g / 200.0);
    for (const double y : hardest(mpfr_exp10, xs, 300)) exp_args.push_back(y);
    for (int32_t g = 61640; g <= 61660; ++g) exp_args.push_back(g / 200.0);
    for (int32_t g = -61540; g <= -61520; ++g) exp_args.push_back(g / 200.0);
    for (int32_t g = -64730; g <= -64710; ++g) exp_args.push_back(g / 200.0);
    for (const double y : std::initializer_list<double>{
             0x1p-56, -0x1p-56, 0x1p-57, 1e-300, 307.0, 307.005, -307.005, 2147483647 / 200.0,
             -2147483648 / 200.0, HUGE_VAL, -HUGE_VAL, NAN})
        exp_args.push_back(y);
    for (const double y : kHardExp10) exp_args.push_back(y);
    function_records("exp10", ref::exp10, exp_args);
    return 0;
}
