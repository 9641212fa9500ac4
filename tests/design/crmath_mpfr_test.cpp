// tan, sin, cos and 10^y against GNU MPFR at 53 bits, round to nearest:
// every argument the designs form over the sweeps below, random arguments,
// and the fast paths' error bounds, the slow paths' stages and the
// constants. Zero mismatches everywhere.
//
// Sizes by PEQ_MATH_SWEEP (environment, else the build's default):
//   ci     every g in -20000..20000 and 100,000 random 32-bit g; tan of the
//          design arguments for every fc from 0 to Nyquist in 0.1 Hz steps
//          at 8000, 44100 and 48000 Hz, 1,000,000 random arguments in
//          (0, pi/2) and 10,000 outside; sin and cos of every window angle
//          for N = 1..1024 and of 100,000 random crossover angles
//   full   (make verify-math) all gains that neither overflow nor underflow
//          plainly, the common rates up to 192000 Hz, ten times the random
//          counts, the crossover angles of every fc at 44100 and 48000 Hz
//   small  (sanitizer builds) a sample of each
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "design/crmath/constants.hpp"
#include "peq_predict/crmath/crmath.hpp"
#include "design/crmath/fixed_tables.hpp"
#include "mpfr_ref.hpp"

#ifndef PEQ_MATH_SWEEP_DEFAULT
#define PEQ_MATH_SWEEP_DEFAULT "ci"
#endif

namespace {

namespace cr = peq::crmath;
namespace detail = peq::crmath::detail;
namespace ref = peq::mpfr_ref;

enum class Sweep { small, ci, full };

Sweep sweep() {
    const char *env = std::getenv("PEQ_MATH_SWEEP");
    const std::string s = env != nullptr ? env : PEQ_MATH_SWEEP_DEFAULT;
    return s == "full" ? Sweep::full : s == "small" ? Sweep::small : Sweep::ci;
}

// small / ci / full
size_t count(size_t small, size_t ci, size_t full) {
    switch (sweep()) {
        case Sweep::small:
            return small;
        case Sweep::full:
            return full;
        default:
            return ci;
    }
}

uint64_t bits(double x) {
    return ref::bits(x);
}

struct Checker {
    const char *name;
    double (*ours)(double);
    double (*mpfr)(double);
    size_t checked = 0;
    int mismatches = 0;

    void operator()(double x) {
        ++checked;
        const double a = ours(x), b = mpfr(x);
        const bool same = std::isnan(b) ? std::isnan(a) : bits(a) == bits(b);
        if (!same && ++mismatches <= 10)
            ADD_FAILURE() << name << "(" << std::hexfloat << x << ") = " << a << ", MPFR " << b
                          << std::defaultfloat;
    }
    ~Checker() {
        EXPECT_EQ(mismatches, 0) << name;
        std::printf("[ sweep ] %s: %zu arguments, %d mismatches\n", name, checked, mismatches);
    }
};

std::mt19937_64 &rng() {
    static std::mt19937_64 r(0x5EED);
    return r;
}
double unit() {
    return static_cast<double>(rng()() >> 11) * 0x1p-53;
}  // [0, 1)

// ---- 10^y ----

TEST(Exp10VersusMpfr, EveryIntegerGain) {
    Checker c{"10^(g/200), integer g", cr::cr_exp10, ref::exp10};
    const int32_t lim = sweep() == Sweep::full ? 70000 : 20000;
    const int32_t step = sweep() == Sweep::small ? 13 : 1;
    for (int32_t g = -lim; g <= lim; g += step) c(g / 200.0);
}

TEST(Exp10VersusMpfr, RandomGains) {
    Checker c{"10^(g/200), random 32-bit g", cr::cr_exp10, ref::exp10};
    for (size_t i = 0, n = count(5000, 100000, 1000000); i < n; ++i)
        c(static_cast<int32_t>(static_cast<uint32_t>(rng()())) / 200.0);
}

TEST(Exp10VersusMpfr, RandomArgumentsAndEdges) {
    Checker c{"10^y, random y and the overflow and underflow edges", cr::cr_exp10, ref::exp10};
    for (size_t i = 0, n = count(2000, 50000, 500000); i < n; ++i) c((unit() - 0.5) * 700.0);
    for (const double edge : {308.25, -307.65, -323.3, -323.6})
        for (int k = -300; k <= 300; ++k) c(edge + k * 1e-5);
}

// ---- tan ----

double design_tan_arg(int32_t fs, int32_t fc) {
    return (fc * (3.1415926 / fs)) / 10.0;
}

TEST(TanVersusMpfr, DesignArgumentsUpToNyquist) {
    Checker c{"tan of the design arguments, fc 0 to Nyquist in 0.1 Hz steps", cr::cr_tan, ref::tan};
    std::vector<int32_t> rates = {8000, 44100, 48000};
    if (sweep() == Sweep::full)
        rates.insert(rates.end(),
                     {11025, 16000, 22050, 24000, 32000, 88200, 96000, 176400, 192000});
    const int32_t step = sweep() == Sweep::small ? 41 : 1;
    for (const int32_t fs : rates)
        for (int32_t fc = 0; fc <= 5 * fs; fc += step) c(design_tan_arg(fs, fc));
}

TEST(TanVersusMpfr, RandomArgumentsInsideTheFirstQuadrant) {
    Checker c{"tan, random arguments in (0, pi/2)", cr::cr_tan, ref::tan};
    for (size_t i = 0, n = count(20000, 1000000, 10000000); i < n; ++i) {
        const double x = unit() * 1.5707963267948966;
        if (x > 0) c(x);
    }
}

TEST(TanVersusMpfr, RandomArgumentsOutsideIt) {
    Checker c{"tan, random arguments outside (0, pi/2)", cr::cr_tan, ref::tan};
    const size_t n = count(1000, 10000, 100000);
    for (size_t i = 0; i < n; ++i) {
        switch (i % 5) {
            case 0:
                c(-unit() * 7e8);
                break;  // negative design range
            case 1:
                c(1.5707963267948966 + unit() * 7e8);
                break;  // beyond pi/2
            case 2: {   // design arguments of any 32-bit fc and rate
                const auto fs = static_cast<int32_t>(static_cast<uint32_t>(rng()()));
                const auto fc = static_cast<int32_t>(static_cast<uint32_t>(rng()()));
                c(design_tan_arg(fs == 0 ? 1 : fs, fc));
                break;
            }
            case 3:
                c(std::ldexp(1.0 + unit(), 31 + static_cast<int>(rng()() % 990)));
                break;
            default:
                c(std::ldexp(1.0 + unit(), -static_cast<int>(rng()() % 1070)));
                break;
        }
    }
    for (const double x :
         {0.0, -0.0, 0x1p-1074, 0x1p-27, HUGE_VAL, -HUGE_VAL, static_cast<double>(NAN), 0x1p31,
          0x1.fffffffffffffp1023, 1e22, 6381956970095103.0 * 0x1p797})
        c(x);
}

// ---- sin and cos ----

TEST(SinCosVersusMpfr, EveryWindowAngle) {
    Checker s{"sin of the window angles, N = 1..1024", cr::cr_sin, ref::sin};
    Checker c{"cos of the window angles, N = 1..1024", cr::cr_cos, ref::cos};
    const int32_t step = sweep() == Sweep::small ? 17 : 1;
    for (int32_t n = 1; n <= 1024; n += step)
        for (int32_t i = 1; i <= n; ++i) {
            const double theta = (i * 6.2831852) / (2 * n + 1);
            s(theta);
            c(theta);
        }
}

double crossover_angle(int32_t fs, int32_t fc) {
    return ((fc / 10.0) * 6.2831852) / fs;
}

TEST(SinCosVersusMpfr, CrossoverAngles) {
    Checker s{"sin of crossover angles", cr::cr_sin, ref::sin};
    Checker c{"cos of crossover angles", cr::cr_cos, ref::cos};
    const int32_t rates[] = {8000, 16000, 44100, 48000, 96000, 192000};
    for (size_t i = 0, n = count(5000, 100000, 1000000); i < n; ++i) {
        double w;
        if (i % 2 == 0) {
            const int32_t fs = rates[rng()() % 6];
            w = crossover_angle(
                fs, static_cast<int32_t>(rng()() % (5 * static_cast<uint64_t>(fs) + 1)));
        } else {
            const auto fs = static_cast<int32_t>(static_cast<uint32_t>(rng()()));
            w = crossover_angle(fs == 0 ? 1 : fs,
                                static_cast<int32_t>(static_cast<uint32_t>(rng()())));
        }
        s(w);
        c(w);
    }
    if (sweep() == Sweep::full)
        for (const int32_t fs : {44100, 48000})
            for (int32_t fc = 0; fc <= 5 * fs; ++fc) {
                s(crossover_angle(fs, fc));
                c(crossover_angle(fs, fc));
            }
    for (const double x :
         {0.0, -0.0, 0x1p-1074, HUGE_VAL, -HUGE_VAL, static_cast<double>(NAN), 3.141592653589793,
          1.5707963267948966, 1e300, 6381956970095103.0 * 0x1p797}) {
        s(x);
        c(x);
    }
}

// ---- the two paths ----

// log2 of a fast path's relative error at x against MPFR; false where the
// fast path does not apply.
using ErrorFn = bool (*)(double x, double &log2_error);

template <detail::Approx (*Fast)(double), ref::Fn F>
bool pair_error(double x, double &err) {
    const detail::Approx a = Fast(x);
    if (!a.ok) return false;
    err = ref::log2_rel_error(F, x, a.v.hi, a.v.lo);
    return true;
}

template <detail::Fixed (*Fast)(double), ref::Fn F>
bool fixed_error(double x, double &err) {
    const detail::Fixed a = Fast(x);
    if (!a.ok) return false;
    err = ref::log2_rel_error_fixed(F, x, a.m.hi, a.m.lo, a.e, a.neg);
    return true;
}

double either_sign(double x) {
    return rng()() % 2 == 0 ? x : -x;
}

double trig_sample(size_t i) {
    if (i % 4 == 3) return (unit() - 0.5) * 4e9;  // large arguments
    const double x = (unit() - 0.5) * 16;
    return std::fabs(x) < 0x1p-27 ? 0.5 : x;
}

// tan: every branch of the fixed-point path and its edges.
double tan_sample(size_t i) {
    const double pi_2 = 1.5707963267948966;
    switch (i % 9) {
        case 0:
            return unit() * pi_2;
        case 1: {  // a design argument at a random rate
            const auto fs = static_cast<int32_t>(1 + rng()() % 384000);
            return design_tan_arg(
                fs, static_cast<int32_t>(rng()() % (5 * static_cast<uint64_t>(fs) + 2)));
        }
        case 2:  // |r| = |x - pi/2| small: cot of the first table interval
            return either_sign(
                pi_2 + either_sign(std::ldexp(1.0 + unit(), -static_cast<int>(9 + rng()() % 41))));
        case 3:  // small |x|: tan of the first table interval
            return either_sign(std::ldexp(1.0 + unit(), -static_cast<int>(9 + rng()() % 19)));
        case 4: {  // near the middle of two table intervals, and near pi/2 minus it
            const double a =
                (static_cast<double>(rng()() % 202) + 0.5) / 256 + (unit() - 0.5) * 0x1p-30;
            return rng()() % 2 == 0 ? a : pi_2 - a;
        }
        case 5: {  // the branches' edges pi/4 and 3 pi/4
            const double edge = (rng()() % 2 == 0 ? 1 : 3) * 0.7853981633974483;
            return either_sign(edge + (unit() - 0.5) * 0x1p-40);
        }
        case 6:
            return (unit() - 0.5) * 16;
        case 7: {  // beyond 3 pi/4, up to 2^31
            const double x = std::ldexp(1.0 + unit(), 1 + static_cast<int>(rng()() % 30));
            return either_sign(x);
        }
        default:
            return (unit() - 0.5) * 4e9;
    }
}

// 10^y: design gains, the whole range, |y| near 2^-56, and y near the
// points where n or the table index j changes (t = y log2 10 near k / 64).
double exp10_sample(size_t i) {
    switch (i % 5) {
        case 0:
            return (unit() - 0.5) * 614;
        case 1:
            return (static_cast<int32_t>(rng()() % 122801) - 61400) / 200.0;
        case 2:
            return either_sign(std::ldexp(1.0 + unit(), -static_cast<int>(8 + rng()() % 49)));
        case 3: {
            const double k = static_cast<double>(static_cast<int64_t>(rng()() % 130000) - 65000);
            return (k / 64) / 3.321928094887362 + (unit() - 0.5) * 0x1p-40;
        }
        default:
            return either_sign(307 - unit() * 0x1p-20);
    }
}

struct Path {
    const char *name;
    ErrorFn error;
    double (*slow)(double, int);
    double (*mpfr)(double);
    int bound;
    double (*sample)(size_t i);
};

const Path kPaths[] = {
    {"tan", fixed_error<detail::tan_fast, mpfr_tan>, detail::tan_slow, ref::tan, detail::kTanBound,
     tan_sample},
    {"sin", pair_error<detail::sin_fast, mpfr_sin>, detail::sin_slow, ref::sin,
     detail::kSinCosBound, trig_sample},
    {"cos", pair_error<detail::cos_fast, mpfr_cos>, detail::cos_slow, ref::cos,
     detail::kSinCosBound, trig_sample},
    {"exp10", fixed_error<detail::exp10_fast, mpfr_exp10>, detail::exp10_slow, ref::exp10,
     detail::kExp10Bound, exp10_sample},
};

// The error bound each fast path proves in its comment, measured: the
// largest error found stays below it (where the fast path applies).
TEST(FastPathVersusMpfr, ErrorStaysWithinTheProvenBound) {
    for (const Path &p : kPaths) {
        double worst = -1000, worst_x = 0;
        size_t used = 0;
        for (size_t i = 0, n = count(5000, 100000, 1000000); i < n; ++i) {
            const double x = p.sample(i);
            double err;
            if ((std::strcmp(p.name, "exp10") == 0 && std::fabs(x) < 0x1p-56) || !p.error(x, err))
                continue;
            ++used;
            if (err > worst) worst = err, worst_x = x;
        }
        EXPECT_LT(worst, -p.bound) << p.name << " at " << std::hexfloat << worst_x;
        std::printf(
            "[ bound ] %s fast path: largest error 2^%.2f over %zu arguments, bound 2^-%d\n",
            p.name, worst, used, p.bound);
    }
}

// The fixed-point paths' rounding test against MPFR's exact distances to
// the nearest midpoint: it declines exactly the computed values that lie
// within its margin of one (2^(53 - bound) units in the last place), so
// every argument whose exact value lies within half the margin of one goes
// to the slow path (the golden file's searched arguments), and every value
// it decides is the correctly rounded one.
TEST(FastPathVersusMpfr, ValuesNearAMidpointGoToTheSlowPath) {
    struct Arg {
        bool tan;
        double x;
    };
    std::vector<Arg> args;
    std::ifstream in(PEQ_GOLDEN_FILE);
    for (std::string line; std::getline(in, line);) {
        char name[8];
        unsigned long long arg, result;
        if (std::sscanf(line.c_str(), "f %7s %llx %llx", name, &arg, &result) != 3) continue;
        const double x = ref::from_bits(arg);
        const bool tan = std::strcmp(name, "tan") == 0;
        if (tan ? std::isfinite(x) && std::fabs(x) >= 0x1p-27
                : std::strcmp(name, "exp10") == 0 && std::fabs(x) >= 0x1p-56 && x > -324 && x < 309)
            args.push_back({tan, x});
    }
    ASSERT_GT(args.size(), 1000u);
    for (size_t i = 0, n = count(1000, 20000, 200000); i < n; ++i)
        args.push_back({i % 2 == 0, i % 2 == 0 ? tan_sample(i) : exp10_sample(i)});
    int hard[2] = {0, 0}, wrong = 0;
    for (const Arg &a : args) {
        const detail::Fixed f = a.tan ? detail::tan_fast(a.x) : detail::exp10_fast(a.x);
        if (!f.ok) continue;
        const int bound = a.tan ? detail::kTanBound : detail::kExp10Bound;
        const double margin = std::ldexp(1.0, 53 - bound);
        ref::full_range();
        ref::Num v(200), lo(200);
        mpfr_set_uj(v, f.m.hi, MPFR_RNDN);
        mpfr_mul_2ui(v, v, 64, MPFR_RNDN);
        mpfr_set_uj(lo, f.m.lo, MPFR_RNDN);
        mpfr_add(v, v, lo, MPFR_RNDN);
        mpfr_mul_2si(v, v, f.e, MPFR_RNDN);
        const double computed = ref::midpoint_distance_of(v);
        const double exact = ref::midpoint_distance(a.tan ? mpfr_tan : mpfr_exp10, a.x);
        if (mpfr_get_exp(v) - 1 < -1022) continue;  // subnormal results have wider units
        double out;
        const bool decided = peq::crmath::fx::round_fixed(f.m, f.e, f.neg, bound, out);
        EXPECT_EQ(decided, computed > margin) << std::hexfloat << a.x;
        if (exact < margin / 2) {  // the error is below half the margin (measured above)
            EXPECT_FALSE(decided) << std::hexfloat << a.x;
            ++hard[a.tan ? 0 : 1];
        }
        const double want = a.tan ? ref::tan(a.x) : ref::exp10(a.x);
        if (decided && bits(out) != bits(want) && ++wrong <= 10)
            ADD_FAILURE() << (a.tan ? "tan(" : "exp10(") << std::hexfloat << a.x << ") = " << out
                          << ", MPFR " << want;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GE(hard[0], 6);  // the searched design arguments of tan
    EXPECT_GE(hard[1], 6);  // those of 10^y, and 10^23
}

TEST(SlowPathVersusMpfr, EveryStage) {
    for (const Path &p : kPaths) {
        const size_t per_stage[] = {count(500, 20000, 100000), count(50, 2000, 10000),
                                    count(5, 200, 1000)};
        int mismatches = 0;
        for (int stage = 0; stage < detail::kSlowStages; ++stage)
            for (size_t i = 0; i < per_stage[stage]; ++i) {
                double x = p.sample(i);
                if (std::strcmp(p.name, "exp10") == 0 && i % 5 == 0)
                    x = (unit() - 0.5) * 647.0;  // overflow, subnormals
                if (std::fabs(x) < 0x1p-27) x = 0.5;
                const double a = p.slow(x, stage), b = p.mpfr(x);
                if (bits(a) != bits(b) && ++mismatches <= 10)
                    ADD_FAILURE() << p.name << " stage " << stage << "(" << std::hexfloat << x
                                  << ") = " << a << ", MPFR " << b << std::defaultfloat;
            }
        EXPECT_EQ(mismatches, 0) << p.name;
    }
}

// ---- constants and tables ----

// |value - true| in units of 2^-b, for a fixed-point constant.
template <int C>
double units_off(const peq::crmath::mp::Nat<C> &v, int b,
                 const std::function<void(mpfr_ptr)> &truth) {
    ref::full_range();
    ref::Num t(b + 200), x(b + 200);
    truth(t);
    mpfr_set_ui(x, 0, MPFR_RNDN);
    for (int i = v.n - 1; i >= 0; --i) {
        mpfr_mul_2ui(x, x, 32, MPFR_RNDN);
        mpfr_add_ui(x, x, v.d[i], MPFR_RNDN);
    }
    mpfr_div_2ui(x, x, static_cast<unsigned long>(b), MPFR_RNDN);
    mpfr_sub(x, x, t, MPFR_RNDN);
    mpfr_mul_2ui(x, x, static_cast<unsigned long>(b), MPFR_RNDN);
    return std::fabs(mpfr_get_d(x, MPFR_RNDN));
}

TEST(ConstantsVersusMpfr, SeriesConstantsAreWithinOneUnit) {
    namespace k = peq::crmath::consts;
    constexpr auto two_over_pi = k::two_over_pi<140>(2112);
    constexpr auto pi = k::pi<40>(1088);
    constexpr auto ln2 = k::ln2<40>(1088);
    constexpr auto log2_10 = k::log2_10<76>(1088);
    EXPECT_LT(units_off(two_over_pi, 2112,
                        [](mpfr_ptr t) {
                            mpfr_const_pi(t, MPFR_RNDN);
                            mpfr_ui_div(t, 2, t, MPFR_RNDN);
                        }),
              1.0);
    EXPECT_LT(units_off(pi, 1088, [](mpfr_ptr t) { mpfr_const_pi(t, MPFR_RNDN); }), 1.0);
    EXPECT_LT(units_off(ln2, 1088, [](mpfr_ptr t) { mpfr_const_log2(t, MPFR_RNDN); }), 1.0);
    EXPECT_LT(units_off(log2_10, 1088,
                        [](mpfr_ptr t) {
                            mpfr_set_ui(t, 10, MPFR_RNDN);
                            mpfr_log2(t, t, MPFR_RNDN);
                        }),
              1.0);
}

// hi = RN(v), lo = RN(v - hi) of the exact value.
void expect_pair(const peq::crmath::dd &p, const std::function<void(mpfr_ptr)> &truth,
                 const std::string &what) {
    ref::full_range();
    ref::Num t(400), r(53), rest(400);
    truth(t);
    mpfr_set(r, t, MPFR_RNDN);
    const double hi = mpfr_get_d(r, MPFR_RNDN);
    mpfr_sub_d(rest, t, hi, MPFR_RNDN);
    const double lo = mpfr_get_d(rest, MPFR_RNDN);
    EXPECT_EQ(bits(p.hi), bits(hi)) << what;
    EXPECT_EQ(bits(p.lo), bits(lo)) << what;
}

TEST(ConstantsVersusMpfr, TablesAreTheNearestPairs) {
    namespace k = peq::crmath::consts;
    static constexpr auto sc = k::sin_cos_table();
    for (int j = 0; j < k::kTrigTableSize; ++j) {
        auto arg = [j](mpfr_ptr t) {
            mpfr_set_ui(t, static_cast<unsigned long>(j), MPFR_RNDN);
            mpfr_div_2ui(t, t, 8, MPFR_RNDN);
        };
        expect_pair(
            sc.s[j],
            [&](mpfr_ptr t) {
                arg(t);
                mpfr_sin(t, t, MPFR_RNDN);
            },
            "sin " + std::to_string(j));
        expect_pair(
            sc.c[j],
            [&](mpfr_ptr t) {
                arg(t);
                mpfr_cos(t, t, MPFR_RNDN);
            },
            "cos " + std::to_string(j));
    }
}

TEST(ConstantsVersusMpfr, ReductionPiecesAreExactBitsOfTheirConstants) {
    namespace k = peq::crmath::consts;
    constexpr k::PiPieces p = k::pi_pieces();
    ref::full_range();
    ref::Num half(400), x(400);
    mpfr_const_pi(half, MPFR_RNDN);
    mpfr_div_2ui(half, half, 1, MPFR_RNDN);
    // c1, c2: the 21-bit fields of pi/2.
    mpfr_mul_2ui(x, half, 20, MPFR_RNDN);
    mpfr_floor(x, x);
    mpfr_div_2ui(x, x, 20, MPFR_RNDN);
    EXPECT_EQ(p.c1, mpfr_get_d(x, MPFR_RNDN));
    mpfr_sub(x, half, x, MPFR_RNDN);
    mpfr_mul_2ui(x, x, 41, MPFR_RNDN);
    mpfr_floor(x, x);
    mpfr_div_2ui(x, x, 41, MPFR_RNDN);
    EXPECT_EQ(p.c2, mpfr_get_d(x, MPFR_RNDN));
    // The sums against pi/2.
    auto log2_off = [&](std::initializer_list<double> parts) {
        ref::Num s(400);
        mpfr_set_ui(s, 0, MPFR_RNDN);
        for (const double d : parts) mpfr_add_d(s, s, d, MPFR_RNDN);
        mpfr_sub(s, s, half, MPFR_RNDN);
        return mpfr_zero_p(s) ? -1000.0 : std::log2(std::fabs(mpfr_get_d(s, MPFR_RNDN)));
    };
    EXPECT_LT(log2_off({p.c1, p.c2, p.d1, p.d2, p.d3}), -200);
    EXPECT_LT(log2_off({p.p1, p.p2, p.p3}), -159);
    EXPECT_EQ(p.c1 * (1 << 20), std::floor(p.c1 * (1 << 20)));  // 21 bits at most
    EXPECT_EQ(p.c2 * 0x1p41, std::floor(p.c2 * 0x1p41));
    EXPECT_LT(p.c2, 0x1p-20);
}

// w = round(value * 2^q) of the exact value, as two 64-bit halves.
void expect_word(const peq::crmath::fx::u128 &w, int q, const std::function<void(mpfr_ptr)> &truth,
                 const std::string &what) {
    ref::full_range();
    ref::Num t(600), hi(600);
    truth(t);
    mpfr_mul_2si(t, t, q, MPFR_RNDN);
    mpfr_rint(t, t, MPFR_RNDN);
    mpfr_div_2ui(hi, t, 64, MPFR_RNDN);
    mpfr_floor(hi, hi);
    const uint64_t want_hi = mpfr_get_uj(hi, MPFR_RNDN);
    mpfr_mul_2ui(hi, hi, 64, MPFR_RNDN);
    mpfr_sub(t, t, hi, MPFR_RNDN);
    EXPECT_EQ(w.hi, want_hi) << what;
    EXPECT_EQ(w.lo, mpfr_get_uj(t, MPFR_RNDN)) << what;
}

TEST(ConstantsVersusMpfr, FixedPointTablesAreTheNearestWords) {
    namespace k = peq::crmath::consts;
    static constexpr auto tan_t = k::tan_table_q127();
    static constexpr auto e2 = k::exp2_table_q126();
    for (int j = 0; j < k::kTrigTableSize; ++j)
        expect_word(
            tan_t.v[j], 127,
            [j](mpfr_ptr t) {
                mpfr_set_ui(t, static_cast<unsigned long>(j), MPFR_RNDN);
                mpfr_div_2ui(t, t, 8, MPFR_RNDN);
                mpfr_tan(t, t, MPFR_RNDN);
            },
            "tan " + std::to_string(j));
    for (int j = 0; j < k::kExpTableSize; ++j)
        expect_word(
            e2.v[j], 126,
            [j](mpfr_ptr t) {
                mpfr_set_ui(t, static_cast<unsigned long>(j), MPFR_RNDN);
                mpfr_div_2ui(t, t, 6, MPFR_RNDN);
                mpfr_exp2(t, t, MPFR_RNDN);
            },
            "2^(j/64) " + std::to_string(j));
    constexpr k::Exp10Fixed c = k::exp10_fixed();
    expect_word(
        c.log2_10, 126,
        [](mpfr_ptr t) {
            mpfr_set_ui(t, 10, MPFR_RNDN);
            mpfr_log2(t, t, MPFR_RNDN);
        },
        "log2 10");
    expect_word(
        c.ln2, 128, [](mpfr_ptr t) { mpfr_const_log2(t, MPFR_RNDN); }, "ln 2");
    // pi/2 in Q190: the upper word alone, then the lower two.
    constexpr k::Words3 half_pi = k::half_pi_q190();
    expect_word(
        {0, half_pi.w[0]}, 62,
        [](mpfr_ptr t) {
            mpfr_const_pi(t, MPFR_RNDN);
            mpfr_div_2ui(t, t, 1, MPFR_RNDN);
            mpfr_mul_2ui(t, t, 62, MPFR_RNDN);
            mpfr_floor(t, t);  // the word's bits, not rounded: the lower words carry the rest
            mpfr_div_2ui(t, t, 62, MPFR_RNDN);
        },
        "pi/2 upper word");
    expect_word(
        {half_pi.w[1], half_pi.w[2]}, 190,
        [](mpfr_ptr t) {
            ref::Num up(600);
            mpfr_const_pi(t, MPFR_RNDN);
            mpfr_div_2ui(t, t, 1, MPFR_RNDN);
            mpfr_mul_2ui(up, t, 62, MPFR_RNDN);
            mpfr_floor(up, up);
            mpfr_div_2ui(up, up, 62, MPFR_RNDN);
            mpfr_sub(t, t, up, MPFR_RNDN);
        },
        "pi/2 lower words");
    const struct {
        uint64_t word;
        unsigned num, den;
    } ratios[] = {{k::q64(1, 3), 1, 3},       {k::q64(2, 15), 2, 15},
                  {k::q64(17, 315), 17, 315}, {k::q64(62, 2835), 62, 2835},
                  {k::q64(1, 6), 1, 6},       {k::q64(1, 362880), 1, 362880}};
    for (const auto &r : ratios)
        expect_word(
            {0, r.word}, 64,
            [&r](mpfr_ptr t) {
                mpfr_set_ui(t, r.num, MPFR_RNDN);
                mpfr_div_ui(t, t, r.den, MPFR_RNDN);
            },
            std::to_string(r.num) + "/" + std::to_string(r.den));
}

}  // namespace
