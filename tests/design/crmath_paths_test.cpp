// The design functions on every target, without MPFR: the double-double fast
// paths against the integer multiprecision slow paths (two independent
// computations), the slow path's stages against each other, powers of ten
// against the C library's exact decimal conversion, and the IEEE special
// values.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "peq_predict/crmath/crmath.hpp"

namespace {

namespace cr = peq::crmath;
namespace detail = peq::crmath::detail;

uint64_t bits(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

struct Function {
    const char *name;
    double (*fn)(double);
    double (*slow)(double, int);
};

const Function kFunctions[] = {
    {"tan", cr::cr_tan, detail::tan_slow},
    {"sin", cr::cr_sin, detail::sin_slow},
    {"cos", cr::cr_cos, detail::cos_slow},
    {"exp10", cr::cr_exp10, detail::exp10_slow},
};

// Arguments of the kinds the designs form: tan and crossover angles from
// random rates and frequencies, window angles, gains over 200, and plain
// random doubles around them.
std::vector<double> arguments(const Function &f, size_t count, uint32_t seed) {
    std::mt19937_64 rng(seed);
    auto unit = [&] { return static_cast<double>(rng() >> 11) * 0x1p-53; };
    std::vector<double> v;
    while (v.size() < count) {
        const auto fs = static_cast<int32_t>(1 + rng() % 192000);
        const auto fc = static_cast<int32_t>(rng() % (5 * static_cast<uint64_t>(fs) + 1));
        if (std::strcmp(f.name, "exp10") == 0) {
            const auto g = static_cast<int32_t>(rng() % 122001) - 61000;  // |y| <= 305
            v.push_back(g / 200.0);
            v.push_back((unit() - 0.5) * 600.0);
        } else if (std::strcmp(f.name, "tan") == 0) {
            v.push_back((fc * (3.1415926 / fs)) / 10.0);
            v.push_back((unit() - 0.5) * 8.0);
            v.push_back((unit() - 0.5) * 1.4e9);
        } else {
            const auto n = static_cast<int32_t>(1 + rng() % 1024);
            v.push_back(((fc / 10.0) * 6.2831852) / fs);
            v.push_back((static_cast<int32_t>(1 + rng() % static_cast<uint64_t>(n)) * 6.2831852) /
                        (2 * n + 1));
            v.push_back((unit() - 0.5) * 2.8e9);
        }
    }
    v.resize(count);
    return v;
}

size_t scaled(size_t native) {
    // The emulated and sanitized targets run the same checks on fewer
    // arguments.
    const char *env = std::getenv("PEQ_MATH_SWEEP");
    if (env != nullptr && std::strcmp(env, "full") == 0) return native * 10;
#if defined(__arm__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return native / 8;
#else
    return native;
#endif
}

TEST(DesignMath, FastResultsEqualTheSlowPath) {
    for (const Function &f : kFunctions) {
        int mismatches = 0;
        for (const double x : arguments(f, scaled(4000), 11)) {
            const double a = f.fn(x), b = f.slow(x, 0);
            if (bits(a) != bits(b) && ++mismatches <= 5)
                ADD_FAILURE() << f.name << "(" << std::hexfloat << x << "): " << a << " vs slow "
                              << b;
        }
        EXPECT_EQ(mismatches, 0) << f.name;
    }
}

TEST(DesignMath, SlowStagesAgree) {
    for (const Function &f : kFunctions) {
        const std::vector<double> xs = arguments(f, scaled(400), 12);
        for (size_t i = 0; i < xs.size(); ++i) {
            const double s0 = f.slow(xs[i], 0), s1 = f.slow(xs[i], 1);
            EXPECT_EQ(bits(s0), bits(s1)) << f.name << "(" << std::hexfloat << xs[i] << ")";
            if (i % 10 == 0) {
                EXPECT_EQ(bits(s0), bits(f.slow(xs[i], 2)))
                    << f.name << "(" << std::hexfloat << xs[i] << ")";
            }
        }
    }
}

// Huge arguments reduce through the slow path's 2112 bits of 2/pi; the
// fast path of an argument just below 2^31 meets the same results.
TEST(DesignMath, HugeArgumentsAgreeAcrossStages) {
    std::mt19937_64 rng(13);
    for (int k = 0; k < 40; ++k) {
        const double x = std::ldexp(1.0 + static_cast<double>(rng() >> 12) * 0x1p-52,
                                    31 + static_cast<int>(rng() % 992));
        for (const Function &f : kFunctions) {
            if (std::strcmp(f.name, "exp10") == 0) continue;
            EXPECT_EQ(bits(f.fn(x)), bits(f.slow(x, 1)))
                << f.name << "(" << std::hexfloat << x << ")";
        }
    }
    const double below = 0x1.fffffffp30;
    EXPECT_EQ(bits(cr::cr_sin(below)), bits(detail::sin_slow(below)));
    EXPECT_EQ(bits(cr::cr_tan(-below)), bits(detail::tan_slow(-below)));
}

// 10^k for integer k is a decimal literal, which the C library converts
// exactly (correctly rounded, subnormal or not): an independent exact path.
// 10^23 is a midpoint and rounds to even; 10^-324 rounds to 0.
TEST(DesignMath, PowersOfTenAreTheDecimalLiterals) {
    for (int k = -330; k <= 310; ++k) {
        char text[16];
        std::snprintf(text, sizeof text, "1e%d", k);
        const double want = std::strtod(text, nullptr);
        EXPECT_EQ(bits(cr::cr_exp10(k)), bits(want)) << text;
    }
    EXPECT_EQ(cr::cr_exp10(23.0), 1e23);
    EXPECT_EQ(cr::cr_exp10(-323.0), 1e-323);
}

TEST(DesignMath, SpecialValuesAreTheIeeeOnes) {
    const double inf = HUGE_VAL, tiny = 0x1p-30, sub = 0x1p-1060;
    EXPECT_EQ(bits(cr::cr_tan(0.0)), bits(0.0));
    EXPECT_EQ(bits(cr::cr_tan(-0.0)), bits(-0.0));
    EXPECT_EQ(bits(cr::cr_sin(-0.0)), bits(-0.0));
    EXPECT_EQ(cr::cr_cos(-0.0), 1.0);
    EXPECT_EQ(cr::cr_tan(tiny), tiny);
    EXPECT_EQ(cr::cr_sin(-sub), -sub);
    EXPECT_EQ(cr::cr_cos(tiny), 1.0);
    for (const double x : {inf, -inf, static_cast<double>(NAN)}) {
        EXPECT_TRUE(std::isnan(cr::cr_tan(x)));
        EXPECT_TRUE(std::isnan(cr::cr_sin(x)));
        EXPECT_TRUE(std::isnan(cr::cr_cos(x)));
    }
    EXPECT_EQ(cr::cr_exp10(0.0), 1.0);
    EXPECT_EQ(cr::cr_exp10(-0.0), 1.0);
    EXPECT_EQ(cr::cr_exp10(inf), inf);
    EXPECT_EQ(bits(cr::cr_exp10(-inf)), bits(0.0));
    EXPECT_TRUE(std::isnan(cr::cr_exp10(NAN)));
    EXPECT_EQ(cr::cr_exp10(308.3), inf);  // 2^1024 < 10^308.3
    EXPECT_EQ(cr::cr_exp10(2147483647 / 200.0), inf);
    EXPECT_EQ(bits(cr::cr_exp10(-323.7)), bits(0.0));  // below 2^-1075
    EXPECT_EQ(cr::cr_exp10(-323.6), 0x1p-1074);        // above 2^-1075
    EXPECT_EQ(cr::cr_exp10(0x1p-57), 1.0);
    EXPECT_EQ(cr::cr_exp10(-0x1p-57), 1.0);
    EXPECT_EQ(cr::cr_exp10(1.0), 10.0);
    EXPECT_EQ(cr::cr_exp10(-1.0), 0.1);
}

TEST(DesignMath, OddAndEvenSymmetry) {
    std::mt19937_64 rng(14);
    for (int k = 0; k < 2000; ++k) {
        const double x = std::ldexp(static_cast<double>(rng() >> 11) * 0x1p-53,
                                    static_cast<int>(rng() % 64) - 30);
        EXPECT_EQ(bits(cr::cr_tan(-x)), bits(-cr::cr_tan(x)));
        EXPECT_EQ(bits(cr::cr_sin(-x)), bits(-cr::cr_sin(x)));
        EXPECT_EQ(bits(cr::cr_cos(-x)), bits(cr::cr_cos(x)));
    }
}

}  // namespace
