// The designs' integer division, square root and word conversion against
// the target's own double arithmetic (the hardware on x86, the C runtime's
// soft-float routines on ARMv6): the same bits for every operand each
// accepts, over random operands, operands that stress the rounding (nearly
// equal significands, squares and their neighbours, quotients at half-way
// points) and the operands the designs form.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "design/coef_convert.hpp"
#include "peq_predict/ieee_ops.hpp"

namespace {

namespace design = peq::design;

uint64_t bits(double x) {
    return std::bit_cast<uint64_t>(x);
}
double from_bits(uint64_t b) {
    return std::bit_cast<double>(b);
}

size_t scaled(size_t n) {
#if defined(__arm__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return n / 10;
#else
    return n;
#endif
}

struct Operands {
    std::mt19937_64 rng{0xD1F};
    // A double with a random significand and sign and an exponent within
    // span of 2^0 (span 0: any bit pattern, NaN and infinities included).
    double any(int span) {
        if (span == 0) return from_bits(rng());
        const auto e =
            static_cast<uint64_t>(1023 + static_cast<int>(rng() % (2 * span + 1)) - span);
        return from_bits((rng() & 0x800FFFFFFFFFFFFFu) | (e << 52));
    }
};

// The word as the double operations compute it: scale, add one half,
// truncate with saturation.
int32_t word_by_doubles(double q, int b) {
    const double v = std::scalbn(q, b) + 0.5;
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

TEST(IeeeOps, DivisionGivesTheIeeeQuotient) {
    Operands o;
    size_t used = 0;
    int mismatches = 0;
    auto check = [&](double a, double b) {
        double q;
        if (!design::divide_by_integers(a, b, q)) return;
        ++used;
        const double want = a / b;
        if (bits(q) != bits(want) && ++mismatches <= 10)
            ADD_FAILURE() << std::hexfloat << a << " / " << b << " = " << q << ", IEEE " << want;
    };
    for (size_t i = 0; i < scaled(400000); ++i) {
        const double a = o.any(i % 3 == 0 ? 0 : 40), b = o.any(i % 3 == 0 ? 0 : 40);
        check(a, b);
        check(a, from_bits(bits(a) ^ (o.rng() & 0xFFFF)));  // nearly equal significands
        // b times an odd 53-bit q (rounded): quotients close to q and to
        // midpoints next to it.
        const double p = b * o.any(3);
        check(p, b);
        check(from_bits(bits(p) + 1), b);
    }
    // The designs' divisors and dividends: rates, 10, 200, Q, V, the sums.
    for (const double a : {3.1415926, 1.0, 0.5, 1e-300, 1e300, 2.0 - 0x1p-52})
        for (const double b : {48000.0, 44100.0, 10.0, 200.0, 7.0, 3.0, 1.0 + 0x1p-52, 0.1})
            check(a, b);
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(used, scaled(400000));
    // What it declines: zeros, subnormals, infinities, NaN, results out of range.
    double q;
    for (const double a : {0.0, 0x1p-1070, HUGE_VAL, static_cast<double>(NAN)})
        EXPECT_FALSE(design::divide_by_integers(a, 3.0, q)) << a;
    EXPECT_FALSE(design::divide_by_integers(3.0, 0.0, q));
    EXPECT_FALSE(design::divide_by_integers(0x1p1000, 0x1p-100, q));
    EXPECT_FALSE(design::divide_by_integers(0x1p-1000, 0x1p100, q));
    EXPECT_EQ(design::quot(1.0, 0.0), HUGE_VAL);  // declined pairs divide the usual way
}

TEST(IeeeOps, SquareRootGivesTheIeeeRoot) {
    Operands o;
    int mismatches = 0;
    auto check = [&](double v) {
        double r;
        if (!design::sqrt_by_integers(v, r)) return;
        const double want = std::sqrt(v);
        if (bits(r) != bits(want) && ++mismatches <= 10)
            ADD_FAILURE() << std::hexfloat << "sqrt(" << v << ") = " << r << ", IEEE " << want;
    };
    for (size_t i = 0; i < scaled(400000); ++i) {
        check(std::fabs(o.any(i % 2 == 0 ? 0 : 30)));
        // Squares of 26- and 53-bit numbers and their neighbours: exact
        // roots and roots just off them.
        const double t = from_bits((o.rng() & 0x000FFFFFFFFFFFFFu) | (uint64_t{1023} << 52));
        const double t26 = std::ldexp(std::floor(std::ldexp(t, 25)), -25);
        for (const double s : {t * t, t26 * t26, 2 * t26 * t26})
            for (int k = -2; k <= 2; ++k) check(from_bits(bits(s) + static_cast<uint64_t>(k)));
    }
    for (const double v : {1.0, 2.0, 4.0, 0x1p-1022, 0x1.fffffffffffffp1023, 1.2589254117941673})
        check(v);
    EXPECT_EQ(mismatches, 0);
    double r;
    for (const double v : {0.0, -1.0, 0x1p-1074, HUGE_VAL, static_cast<double>(NAN)})
        EXPECT_FALSE(design::sqrt_by_integers(v, r)) << v;
    EXPECT_EQ(design::root(4.0), 2.0);
}

TEST(IeeeOps, WordsAreThoseOfTheDoubleOperations) {
    Operands o;
    int mismatches = 0;
    auto check = [&](double q, int b) {
        const int32_t got = design::word_from_double(q, b), want = word_by_doubles(q, b);
        if (got != want && ++mismatches <= 10)
            ADD_FAILURE() << std::hexfloat << q << " at 2^" << b << ": " << got << ", doubles "
                          << want;
    };
    for (size_t i = 0; i < scaled(300000); ++i) {
        const int b = i % 2 == 0 ? 31 : 15;
        check(o.any(0), b);
        check(std::ldexp(o.any(0x20), -b), b);  // |v| around 1, up to 2^32
        // v near a half-integer, and near 1/4, 1/2 and +-2^31: every
        // rounding and saturation edge.
        const auto n =
            static_cast<double>(static_cast<int64_t>(o.rng() % 4294967296u) - 2147483648);
        const double near_half = std::ldexp(n + 0.5, -b);
        check(from_bits(bits(near_half) + (o.rng() % 5) - 2), b);
        for (const double v : {0.25, 0.5, 0.75, 1.0, 2147483647.5, 2147483648.0, 4294967296.0}) {
            const double q = std::ldexp(o.rng() % 2 == 0 ? v : -v, -b);
            check(from_bits(bits(q) + (o.rng() % 7) - 3), b);
        }
    }
    for (const double q : {0.0, -0.0, 0.5 - 0x1p-54, -(0.5 - 0x1p-54), 0x1p-1074, HUGE_VAL,
                           -HUGE_VAL, static_cast<double>(NAN), 1.0, -1.0, 1.0 - 0x1p-53})
        for (const int b : {15, 31}) {
            check(q, b);
            check(std::ldexp(q, -b), b);
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(design::word_from_double(std::ldexp(0.5 - 0x1p-54, -31), 31), 1);  // the tie to 1
}

}  // namespace
