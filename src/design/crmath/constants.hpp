// The constants and tables of the design functions, derived by the compiler
// from their defining series with the multiprecision code of mp.hpp: no
// digit is typed in. The generators are constexpr; only the two series
// (sin_cos, exp_series) also run in the library, in the slow paths.
//
// Fixed-point results carry B fraction bits and are computed with 64 guard
// bits: a series of K terms truncates each term once or twice, so its error
// is below 2K units of the guarded scale, far below one unit of 2^-B after
// the guard is dropped. Each constant is therefore within one unit of 2^-B
// of its value (the tests compare them with MPFR).
#pragma once

#include <cstdint>

#include "peq_predict/crmath/dd.hpp"
#include "design/crmath/mp.hpp"

namespace peq::crmath::consts {

inline constexpr int kGuard = 64;

// atan(1/n) * 2^f: sum of (-1)^k / ((2k + 1) n^(2k + 1)).
template <int C>
constexpr mp::Nat<C> atan_inv(uint32_t n, int f) {
    mp::Nat<C> x = mp::pow2<C>(f);
    mp::div_small(x, n);
    mp::Nat<C> pos = x, neg;
    for (uint32_t k = 1; !mp::is_zero(x); ++k) {
        mp::div_small(x, n * n);
        mp::Nat<C> t = x;
        mp::div_small(t, 2 * k + 1);
        if (k % 2 != 0)
            neg = mp::add(neg, t);
        else
            pos = mp::add(pos, t);
    }
    return mp::sub(pos, neg);
}

// atanh(1/n) * 2^f: sum of 1 / ((2k + 1) n^(2k + 1)).
template <int C>
constexpr mp::Nat<C> atanh_inv(uint32_t n, int f) {
    mp::Nat<C> x = mp::pow2<C>(f);
    mp::div_small(x, n);
    mp::Nat<C> sum = x;
    for (uint32_t k = 1; !mp::is_zero(x); ++k) {
        mp::div_small(x, n * n);
        mp::Nat<C> t = x;
        mp::div_small(t, 2 * k + 1);
        sum = mp::add(sum, t);
    }
    return sum;
}

// pi * 2^b by Machin's formula, pi = 16 atan(1/5) - 4 atan(1/239).
template <int C>
constexpr mp::Nat<C> pi(int b) {
    const int f = b + kGuard;
    const mp::Nat<C> s =
        mp::sub(mp::mul_small(atan_inv<C>(5, f), 16), mp::mul_small(atan_inv<C>(239, f), 4));
    return mp::shr(s, kGuard);
}

// ln 2 * 2^b = 2 atanh(1/3) * 2^b.
template <int C>
constexpr mp::Nat<C> ln2(int b) {
    return mp::shr(mp::mul_small(atanh_inv<C>(3, b + kGuard), 2), kGuard);
}

// ln 10 * 2^b = (3 ln 2 + ln(5/4)) * 2^b = (6 atanh(1/3) + 2 atanh(1/9)) * 2^b.
template <int C>
constexpr mp::Nat<C> ln10(int b) {
    const int f = b + kGuard;
    return mp::shr(
        mp::add(mp::mul_small(atanh_inv<C>(3, f), 6), mp::mul_small(atanh_inv<C>(9, f), 2)),
        kGuard);
}

// (2/pi) * 2^b = floor(2^(b + f + 1) / (pi * 2^f)).
template <int C>
constexpr mp::Nat<C> two_over_pi(int b) {
    const int f = b + kGuard;
    return mp::div(mp::pow2<C>(b + f + 1), pi<C>(f));
}

// log2(10) * 2^b = ln 10 / ln 2.
template <int C>
constexpr mp::Nat<C> log2_10(int b) {
    const int f = b + kGuard;
    return mp::div(mp::shl(ln10<C>(f), b), ln2<C>(f));
}

// A fixed-point value with b fraction bits as the nearest double pair:
// hi = RN(v), lo = RN(v - hi).
template <int C>
constexpr dd to_dd(const mp::Nat<C> &v, int b) {
    const double hi = mp::to_double(v, -b, false);
    bool neg = false;
    const mp::Nat<C> rest = mp::abs_diff(v, mp::from_double<C>(hi, b), neg);
    return {hi, mp::to_double(rest, -b, neg)};
}

// The bits of v (b fraction bits) from position 2^-first to 2^-last, as a
// double: a piece of a constant for exact products in argument reduction.
template <int C>
constexpr double chunk(const mp::Nat<C> &v, int b, int first, int last) {
    const mp::Nat<C> field = mp::bit_field<C>(v, b - last, last - first + 1);
    return mp::to_double(field, -last, false);
}

// Taylor series of sin and cos at a fixed-point argument 0 <= x <= 0.8 (f
// fraction bits), also used by the slow paths at run time. With x within e
// units of its value (e <= 4) and z = x^2 therefore within 7.3 units, each
// term t_k = t_(k-1) z / d_k (d_k >= 2) comes out within 3.5 units for sin
// and 5.7 units for cos, and the series stops at the first term that
// truncates to 0, whose tail is below 6 units: with n terms, sin is within
// 6n + 16 units and cos as well. terms, when given, receives n.
template <int C>
struct SinCos {
    mp::Nat<C> s, c;
};

template <int C>
constexpr SinCos<C> sin_cos(const mp::Nat<C> &x, int f, uint32_t *terms = nullptr) {
    const mp::Nat<C> z = mp::mul_fix(x, x, f);
    mp::Nat<C> term = x, sp = x, sn;
    uint32_t n = 0;
    for (uint32_t k = 1; !mp::is_zero(term); ++k, ++n) {
        term = mp::mul_fix(term, z, f);
        mp::div_small(term, (2 * k) * (2 * k + 1));
        if (k % 2 != 0)
            sn = mp::add(sn, term);
        else
            sp = mp::add(sp, term);
    }
    term = mp::pow2<C>(f);
    mp::Nat<C> cp = term, cn;
    uint32_t nc = 0;
    for (uint32_t k = 1; !mp::is_zero(term); ++k, ++nc) {
        term = mp::mul_fix(term, z, f);
        mp::div_small(term, (2 * k - 1) * (2 * k));
        if (k % 2 != 0)
            cn = mp::add(cn, term);
        else
            cp = mp::add(cp, term);
    }
    if (terms != nullptr) *terms = n > nc ? n : nc;
    return {mp::sub(sp, sn), mp::sub(cp, cn)};
}

// exp(u) for a fixed-point u (f fraction bits), negated when neg: the terms
// t_k = t_(k-1) u / k, added, or alternately added and subtracted. With u
// within 3 units, each term is within 3.1 units and the first zero term ends
// a tail below 4 units: with n terms, the sum is within 4n + 8 units.
template <int C>
constexpr mp::Nat<C> exp_series(const mp::Nat<C> &u, int f, bool neg = false,
                                uint32_t *terms = nullptr) {
    mp::Nat<C> term = mp::pow2<C>(f), pos = term, sub;
    uint32_t n = 0;
    for (uint32_t k = 1; !mp::is_zero(term); ++k, ++n) {
        term = mp::mul_fix(term, u, f);
        mp::div_small(term, k);
        if (neg && k % 2 != 0)
            sub = mp::add(sub, term);
        else
            pos = mp::add(pos, term);
    }
    if (terms != nullptr) *terms = n;
    return mp::sub(pos, sub);
}

// Tables of the fast paths, each entry the value at a_j = j / 256 (j / 64
// for the powers of two of fixed_tables.hpp) rounded to the nearest double
// pair here, to fixed point there. The values are computed at 192 fraction
// bits: sin and cos of 1/256 (and 2^(1/64)) by their series within 50
// units, then each entry from the previous one by one rotation (product),
// which adds that error and two truncations and grows the earlier error by
// at most 1 + 1/256: after 203 steps every entry is within 2^16 units,
// 2^-176, before it is rounded (to a pair within 2^-106 of the value for the
// entries, all above 2^-9, or 0).
inline constexpr int kTableBits = 192;
inline constexpr int kTableCap = 16;
inline constexpr int kTrigTableSize = 203;  // a_j up to 202/256 > pi/4 + 1/512
inline constexpr int kExpTableSize = 64;

struct SinCosTable {
    dd s[kTrigTableSize];
    dd c[kTrigTableSize];
};

constexpr SinCos<kTableCap> rotate(const SinCos<kTableCap> &a, const SinCos<kTableCap> &step) {
    constexpr int f = kTableBits;
    return {mp::add(mp::mul_fix(a.s, step.c, f), mp::mul_fix(a.c, step.s, f)),
            mp::sub(mp::mul_fix(a.c, step.c, f), mp::mul_fix(a.s, step.s, f))};
}

constexpr SinCosTable sin_cos_table() {
    constexpr int f = kTableBits;
    const SinCos<kTableCap> step = sin_cos(mp::pow2<kTableCap>(f - 8), f);
    SinCos<kTableCap> a{mp::Nat<kTableCap>{}, mp::pow2<kTableCap>(f)};
    SinCosTable t{};
    for (int j = 0; j < kTrigTableSize; ++j) {
        t.s[j] = to_dd(a.s, f);
        t.c[j] = to_dd(a.c, f);
        a = rotate(a, step);
    }
    return t;
}

// The pieces of pi/2 for the fast argument reduction, from pi at 320 bits.
struct PiPieces {
    double two_over_pi;  // RN(2/pi), for the quotient estimate only
    double c1, c2;       // bits 2^0 .. 2^-20 and 2^-21 .. 2^-41 of pi/2
    double d1, d2, d3;   // pi/2 - c1 - c2 as a sum of three doubles
    double p1, p2, p3;   // pi/2 as a sum of three doubles
    double pi_over_4;    // RN(pi/4)
};

template <int C>
constexpr void to_triple(const mp::Nat<C> &v, int b, double &x1, double &x2, double &x3) {
    double *out[3] = {&x1, &x2, &x3};
    mp::Nat<C> rest = v;
    bool neg = false;
    for (double *o : out) {
        *o = mp::to_double(rest, -b, neg);
        bool flip = false;
        rest = mp::abs_diff(rest, mp::from_double<C>(*o < 0 ? -*o : *o, b), flip);
        neg = neg != flip;
    }
}

constexpr PiPieces pi_pieces() {
    constexpr int C = 24, b = 320;
    const mp::Nat<C> half = pi<C>(b);  // pi * 2^b read with b + 1 fraction bits is pi/2
    PiPieces p{};
    p.two_over_pi = mp::to_double(two_over_pi<C>(b), -b, false);
    p.c1 = chunk(half, b + 1, 0, 20);
    p.c2 = chunk(half, b + 1, 21, 41);
    to_triple(mp::bit_field<C>(half, 0, b + 1 - 41), b + 1, p.d1, p.d2, p.d3);
    to_triple(half, b + 1, p.p1, p.p2, p.p3);
    p.pi_over_4 = mp::to_double(half, -(b + 2), false);
    return p;
}

}  // namespace peq::crmath::consts
