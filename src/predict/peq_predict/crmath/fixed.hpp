// Integer fixed-point arithmetic for the fast paths of tan and 10^y and for
// the designs' division on cores without a floating-point unit.
//
// A u128 is an unsigned 128-bit word in two 64-bit halves; each caller reads
// it as a fixed-point number with a scale it keeps (Qk: value * 2^k). The
// products are built from 32 x 32 -> 64-bit multiplies, one instruction on
// ARMv6 (UMULL), so a 128-bit product costs a few dozen instructions where
// one soft-float double operation costs 60 to 500; where the compiler has a
// 128-bit integer type it serves instead. Everything here is exact integer
// arithmetic with the truncations stated, so every target gets the same bits.
#pragma once

#include <bit>
#include <cstdint>

namespace peq::crmath::fx {

struct u128 {
    uint64_t hi, lo;
};

constexpr u128 add(u128 a, u128 b) {
    const uint64_t lo = a.lo + b.lo;
    return {a.hi + b.hi + (lo < a.lo ? 1u : 0u), lo};
}

constexpr u128 sub(u128 a, u128 b) {
    return {a.hi - b.hi - (a.lo < b.lo ? 1u : 0u), a.lo - b.lo};
}

constexpr bool less(u128 a, u128 b) {
    return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo);
}

// a >> s and a << s for 0 <= s < 128.
constexpr u128 shr(u128 a, int s) {
    if (s == 0) return a;
    if (s >= 64) return {0, a.hi >> (s - 64)};
    return {a.hi >> s, (a.lo >> s) | (a.hi << (64 - s))};
}

constexpr u128 shl(u128 a, int s) {
    if (s == 0) return a;
    if (s >= 64) return {a.lo << (s - 64), 0};
    return {(a.hi << s) | (a.lo >> (64 - s)), a.lo << s};
}

// Leading zero bits (128 for 0).
constexpr int clz(u128 a) {
    return a.hi != 0 ? std::countl_zero(a.hi) : 64 + std::countl_zero(a.lo);
}

// a * b, exact.
constexpr u128 mul64(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
    __extension__ using wide = unsigned __int128;
    const wide p = static_cast<wide>(a) * b;
    return {static_cast<uint64_t>(p >> 64), static_cast<uint64_t>(p)};
#else
    // Each sum is a 32 x 32-bit product plus at most two 32-bit words, below
    // 2^64 (UMULL and a carry chain on ARMv6).
    constexpr uint64_t m32 = 0xFFFFFFFFu;
    const uint64_t a0 = a & m32, a1 = a >> 32, b0 = b & m32, b1 = b >> 32;
    const uint64_t p00 = a0 * b0;
    const uint64_t x = a1 * b0 + (p00 >> 32);
    const uint64_t y = a0 * b1 + (x & m32);
    return {a1 * b1 + (x >> 32) + (y >> 32), (y << 32) | (p00 & m32)};
#endif
}

// floor(a * b / 2^64).
constexpr uint64_t mulhi64(uint64_t a, uint64_t b) {
    return mul64(a, b).hi;
}

// floor(a * b / 2^64) for a 128-bit a, exact, when it fits in 128 bits.
constexpr u128 mul_128x64(u128 a, uint64_t b) {
    return add(mul64(a.hi, b), {0, mulhi64(a.lo, b)});
}

// The truncated product r of two 128-bit words: r <= a * b / 2^128 < r + 3
// (the low halves of the cross products and a.lo * b.lo are left out).
constexpr u128 mul_hi(u128 a, u128 b) {
    const u128 r = add(mul64(a.hi, b.hi), {0, mulhi64(a.hi, b.lo)});
    return add(r, {0, mulhi64(a.lo, b.hi)});
}

// Initial reciprocals for recip64: round(2^25 / (513 + 2i)), which is
// 2^16 / (1 + (i + 1/2) / 256), the reciprocal at the middle of the i-th of
// 256 intervals of [1, 2), in Q16.
struct RecipTable {
    uint16_t v[256];
};

constexpr RecipTable recip_table() {
    RecipTable t{};
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t d = 513 + 2 * i;
        t.v[i] = static_cast<uint16_t>(((uint32_t{1} << 26) / d + 1) / 2);
    }
    return t;
}

inline constexpr RecipTable kRecipTable = recip_table();

// y with 2^126 / d * (1 - 2^-58) <= y <= 2^126 / d, for 2^63 <= d < 2^64:
// the reciprocal of delta = d / 2^63 in [1, 2) in Q63, from below.
//
// Newton's step y' = y + y e, e = 1 - delta y, leaves 1/delta - y' =
// delta (1/delta - y)^2 >= 0, so an exact step ends below 1/delta whatever
// side it starts on, and squares the relative error e. The table's y0 is
// within 2^-9.003 (half an interval, 0.5 / 256.5, relative) plus its
// rounding 2^-16: |e0| <= 2^-8.99. Two steps in 32-bit words with the top
// 32 bits d32 of d (delta32 = d32 / 2^31 <= delta < delta32 + 2^-31), each
// truncating e to Q32 and y e to Q31 toward minus infinity (which lowers y
// by less than 1.5 * 2^-31, 2^-29.4 relative): e1 <= 2^-17.98 + 2^-29.4 and
// e2 <= 2^-35.96 + 2^-29.4 = 2^-29.38 relative to 1/delta32, and within
// that of 1/delta too, since 1 <= delta / delta32 < 1 + 2^-31. The last
// step uses all of d, and its truncations (e to Q62 and y e to Q63, toward
// minus infinity) only lower y: e3 <= 2^-58.76 + 2^-60.4 < 2^-58.
constexpr uint64_t recip64(uint64_t d) {
    uint32_t y = static_cast<uint32_t>(kRecipTable.v[(d >> 55) & 0xFF]) << 15;  // Q31
    const uint64_t d32 = d >> 32;                                               // Q31
    for (int step = 0; step < 2; ++step) {
        const int64_t e = static_cast<int64_t>((uint64_t{1} << 62) - d32 * y);  // Q62, |e| < 2^54
        y = static_cast<uint32_t>(static_cast<int64_t>(y) +
                                  ((static_cast<int64_t>(y) * (e >> 30)) >> 32));
    }
    const uint64_t y63 = static_cast<uint64_t>(y) << 32;
    // e = 1 - delta y in Q126 (two's complement); its upper word is e in Q62
    // rounded toward minus infinity, and y e in Q63 is p / 2^62.
    const u128 e = sub({uint64_t{1} << 62, 0}, mul64(d, y63));
    const auto e62 = static_cast<int64_t>(e.hi);
    const u128 p = mul64(y63, static_cast<uint64_t>(e62 >= 0 ? e62 : -e62));
    const uint64_t ye = (p.hi << 2) | (p.lo >> 62);
    if (e62 >= 0) return y63 + ye;
    return y63 - ye - ((p.lo << 2) != 0 ? 1u : 0u);  // rounded toward minus infinity
}

// n / d for 2^127 <= d < 2^128 and 2^126 <= n < 2^127 (values in [1, 2) and
// [1/2, 1) as Q127): q in Q127, below 2^127, with |q / 2^127 - n / d| <
// 2^-115 (n / d).
//
// q0 = n.hi y / 2^64 (Q62, above 2^60) is within 2^-57.58 of n / d
// relative: y from the top 64 bits of d is within 2^-58 of 1/d, the
// truncations of n (n.hi >= 2^62) and d add 2^-62 and 2^-63, the product's
// 2^-60. The residual rho = n - q0 d (Q127, exact but for one truncation of
// q0 d, |rho| < 2^71) then gives q = q0 + rho y, whose error is rho times
// the reciprocal's, 2^-57.58 * 2^-58 = 2^-115.58 of n / d, plus the
// truncations of q0 d and of rho y, 2^-127 and 2^-126 absolute, 2^-123.4
// of n / d > 1/4.
constexpr u128 div(u128 n, u128 d) {
    const uint64_t y = recip64(d.hi);
    const uint64_t q0 = mulhi64(n.hi, y);
    // q0 d / 2^62 mod 2^128, from the 192-bit product.
    const u128 lo = mul64(q0, d.lo);
    const u128 upper = add(mul64(q0, d.hi), {0, lo.hi});  // bits 64 .. 191
    const u128 qd = {(upper.hi << 2) | (upper.lo >> 62), (upper.lo << 2) | (lo.lo >> 62)};
    const u128 rho = sub(n, qd);  // two's complement
    const bool negative = (rho.hi >> 63) != 0;
    const u128 corr = shl(mul_128x64(negative ? sub({0, 0}, rho) : rho, y), 1);  // |rho| y, Q127
    const u128 base = {q0 << 1, 0};                                              // q0 * 2^65
    return negative ? sub(base, corr) : add(base, corr);
}

// The rounding test of the integer fast paths. Given m != 0 and an exact
// value y within 2^-bound |m 2^e| of m 2^e (64 <= bound <= 120): with m
// normalized to [2^127, 2^128), the result keeps the leading p bits of m
// (53, fewer for a subnormal result), the midpoints between two doubles lie
// where the bits below them read one half, and the error is below delta =
// 2^(128 - bound) units. When no midpoint lies within delta of m, y and m
// round to the same double, which out receives (a round-up that carries
// gives the next power of two, the least normal or infinity, as it should);
// otherwise y may lie on either side of one, and the caller takes its slow
// path. Above 2^1024 every value within the bound rounds to infinity, and
// below 2^-1076 to zero.
inline bool round_fixed(u128 m, int e, bool neg, int bound, double &out) {
    const uint64_t sign = neg ? uint64_t{1} << 63 : 0;
    const int lz = clz(m);
    m = shl(m, lz);
    const int top = e - lz + 127;  // the value lies in [2^top, 2^(top + 1))
    const u128 delta = shl({0, 1}, 128 - bound);
    if (top > 1023) {
        out = std::bit_cast<double>(sign | 0x7FF0000000000000u);
        return true;
    }
    if (top >= -1022) {  // normal: 53 bits kept, 75 below them
        const u128 rest = {m.hi & 0x7FF, m.lo};
        const u128 half = {uint64_t{1} << 10, 0};
        const bool above = less(half, rest);
        if (!less(delta, above ? sub(rest, half) : sub(half, rest))) return false;
        const uint64_t bits =
            (static_cast<uint64_t>(top + 1022) << 52) + (m.hi >> 11);  // hidden bit adds 1
        out = std::bit_cast<double>((bits + (above ? 1u : 0u)) | sign);
        return true;
    }
    const int p = top + 1075;  // bits kept by a subnormal
    if (p < 0) {               // below 2^-1075, the midpoint between 0 and 2^-1074
        if (p == -1 && less(sub({~uint64_t{0}, ~uint64_t{0}}, delta), m)) return false;
        out = std::bit_cast<double>(sign);
        return true;
    }
    const int drop = 128 - p;
    const u128 kept = p == 0 ? u128{0, 0} : shr(m, drop);
    const u128 rest = p == 0 ? m : sub(m, shl(kept, drop));
    const u128 half = shl({0, 1}, drop - 1);
    const bool above = less(half, rest);
    if (!less(delta, above ? sub(rest, half) : sub(half, rest))) return false;
    out = std::bit_cast<double>((kept.lo + (above ? 1u : 0u)) | sign);  // a carry: the least normal
    return true;
}

}  // namespace peq::crmath::fx
