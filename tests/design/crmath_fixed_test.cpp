// The integer fixed-point arithmetic of the tan and 10^y fast paths
// (fixed.hpp), on every target, against the exact multiprecision naturals of
// mp.hpp (schoolbook products and Knuth's long division, checked against
// MPFR by the constants tests): products, the reciprocal and the quotient
// within their stated bounds, and the rounding test deciding exactly when no
// midpoint lies within its margin, with the result mp's correctly rounded
// conversion gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "peq_predict/crmath/fixed.hpp"
#include "design/crmath/mp.hpp"

namespace {

namespace fx = peq::crmath::fx;
namespace mp = peq::crmath::mp;
using Nat = mp::Nat<12>;

Nat nat(fx::u128 v) {
    return mp::add(mp::shl(mp::from_u64<12>(v.hi), 64), mp::from_u64<12>(v.lo));
}

fx::u128 low128(const Nat &v) {
    return {mp::bits_u64(v, 64, 64), mp::bits_u64(v, 0, 64)};
}

bool same(fx::u128 a, fx::u128 b) {
    return a.hi == b.hi && a.lo == b.lo;
}

// Random words with runs of ones and zeros at both ends now and then.
struct Words {
    std::mt19937_64 rng{0xF1ED};
    uint64_t next() {
        switch (rng() % 8) {
            case 0:
                return ~uint64_t{0} >> (rng() % 64);
            case 1:
                return ~uint64_t{0} << (rng() % 64);
            case 2:
                return uint64_t{1} << (rng() % 64);
            default:
                return rng();
        }
    }
    fx::u128 wide() { return {next(), next()}; }
};

size_t scaled(size_t n) {
#if defined(__arm__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return n / 8;
#else
    return n;
#endif
}

TEST(FixedPoint, ProductsAreExactOrTruncatedAsStated) {
    Words w;
    for (size_t i = 0; i < scaled(20000); ++i) {
        const uint64_t a = w.next(), b = w.next();
        const Nat p = mp::mul(mp::from_u64<12>(a), mp::from_u64<12>(b));
        ASSERT_TRUE(same(fx::mul64(a, b), low128(p))) << a << " * " << b;
        ASSERT_EQ(fx::mulhi64(a, b), mp::bits_u64(p, 64, 64));

        const fx::u128 x = w.wide(), y = w.wide();
        // mul_128x64 is floor(x b / 2^64) when that fits in 128 bits.
        const Nat xb = mp::shr(mp::mul(nat(x), mp::from_u64<12>(b)), 64);
        if (mp::bit_length(xb) <= 128) {
            ASSERT_TRUE(same(fx::mul_128x64(x, b), low128(xb)));
        }
        // mul_hi: r <= x y / 2^128 < r + 3.
        const Nat exact = mp::shr(mp::mul(nat(x), nat(y)), 128);  // floor
        const Nat r = nat(fx::mul_hi(x, y));
        ASSERT_LE(mp::cmp(r, exact), 0);
        ASSERT_LT(mp::cmp(exact, mp::add(r, mp::from_u64<12>(2))), 1);
    }
}

// 2^126 / d (1 - 2^-58) <= y <= 2^126 / d, over random d, both ends of the
// range and the ends of the table's intervals.
TEST(FixedPoint, ReciprocalIsBelowAndWithinTwoToTheMinus58) {
    Words w;
    std::vector<uint64_t> ds = {uint64_t{1} << 63, ~uint64_t{0}, (uint64_t{1} << 63) + 1};
    for (uint64_t i = 0; i < 256; ++i) {
        const uint64_t edge = (uint64_t{1} << 63) | (i << 55);
        ds.insert(ds.end(), {edge, edge + (uint64_t{1} << 54)});
        if (i > 0) ds.push_back(edge - 1);
    }
    for (size_t i = 0; i < scaled(20000); ++i) ds.push_back(w.next() | (uint64_t{1} << 63));
    double worst = 0;
    for (const uint64_t d : ds) {
        const uint64_t y = fx::recip64(d);
        const Nat exact = mp::div(mp::pow2<12>(126), mp::from_u64<12>(d));  // floor(2^126 / d)
        const uint64_t q = mp::bits_u64(exact, 0, 64);
        ASSERT_LE(y, q) << std::hex << d;
        worst = std::max(worst, static_cast<double>(q - y) / static_cast<double>(q));
    }
    EXPECT_LT(worst, std::ldexp(1.0, -58));
    std::printf("[ recip ] largest shortfall 2^%.2f over %zu divisors\n", std::log2(worst),
                ds.size());
}

// |q - n 2^127 / d| < 2^-115 n 2^127 / d, with n in [2^126, 2^127) and d in
// [2^127, 2^128).
TEST(FixedPoint, QuotientIsWithinTwoToTheMinus115) {
    Words w;
    double worst = 0;
    for (size_t i = 0; i < scaled(20000); ++i) {
        fx::u128 n = w.wide(), d = w.wide();
        n = {(n.hi >> 1) | (uint64_t{1} << 62), n.lo};
        d.hi |= uint64_t{1} << 63;
        if (i % 5 == 0) d = {uint64_t{1} << 63, 0};  // quotient near 1
        if (i % 7 == 0) n = {~uint64_t{0} >> 1, ~uint64_t{0}};
        const fx::u128 q = fx::div(n, d);
        ASSERT_EQ(q.hi >> 63, 0u);
        const Nat exact = mp::div(mp::shl(nat(n), 127), nat(d));
        bool neg = false;
        const Nat diff = mp::abs_diff(nat(q), exact, neg);
        const double rel = mp::to_double(diff, 0, false) / mp::to_double(exact, 0, false);
        worst = std::max(worst, rel);
    }
    EXPECT_LT(worst, std::ldexp(1.0, -115));
    std::printf("[ div ] largest error 2^%.2f\n", std::log2(worst));
}

// The rounding test decides exactly when m lies farther than 2^(128 -
// bound) units (of m normalized) from a midpoint, and then gives mp's
// correctly rounded double of m 2^e: normal, subnormal, overflowing and
// vanishing results, with m placed at and around the margin.
TEST(FixedPoint, RoundingTestDecidesOutsideTheMarginOnly) {
    Words w;
    int decided = 0, declined = 0;
    for (size_t i = 0; i < scaled(40000); ++i) {
        const int bound = 64 + static_cast<int>(w.rng() % 57);
        const int top = i % 4 == 0   ? -1078 + static_cast<int>(w.rng() % 60)  // subnormal, zero
                        : i % 4 == 1 ? 1021 + static_cast<int>(w.rng() % 4)    // overflow
                                     : static_cast<int>(w.rng() % 2000) - 1000;
        const int e = top - 127;                         // m 2^e lies in [2^top, 2^(top + 1))
        const int drop = top >= -1022 ? 75 : -1074 - e;  // bits of m below the result's last
        fx::u128 m = w.wide();
        m.hi |= uint64_t{1} << 63;
        // Half the cases: m moved to a midpoint, then off it by about the margin.
        if (i % 2 == 0 && drop < 128) {
            const fx::u128 unit = fx::shl({0, 1}, drop);
            const fx::u128 kept = fx::shl(fx::shr(m, drop), drop);
            const fx::u128 mid = fx::add(kept, fx::shr(unit, 1));
            const fx::u128 delta = fx::shl({0, 1}, 128 - bound);
            const uint64_t k = w.rng() % 5;
            const fx::u128 off = k == 0   ? delta
                                 : k == 1 ? fx::add(delta, {0, 1})
                                 : k == 2 ? fx::sub(delta, {0, 1})
                                          : fx::shr(delta, 1);
            m = w.rng() % 2 == 0 ? fx::add(mid, off) : fx::sub(mid, off);
            if ((m.hi >> 63) == 0) continue;
        }
        const bool neg = w.rng() % 2 != 0;
        double out = 0;
        const bool ok = fx::round_fixed(m, e, neg, bound, out);
        // The exact distance to the nearest midpoint of the result's grid
        // (beyond the largest double every value rounds to infinity).
        const Nat v = nat(m);
        const Nat rest = mp::sub(v, mp::shl(mp::shr(v, drop), drop));
        bool below = false;
        const Nat dist = mp::abs_diff(rest, mp::pow2<12>(drop - 1), below);
        const bool near = top <= 1023 && mp::cmp(dist, mp::pow2<12>(128 - bound)) <= 0;
        ASSERT_EQ(ok, !near) << "bound " << bound << " e " << e;
        if (!ok) {
            ++declined;
            continue;
        }
        ++decided;
        const double want = mp::to_double(nat(m), e, neg);
        ASSERT_EQ(std::bit_cast<uint64_t>(out), std::bit_cast<uint64_t>(want))
            << std::hexfloat << want << " e " << e;
    }
    EXPECT_GT(decided, 100);
    EXPECT_GT(declined, 100);
}

}  // namespace
