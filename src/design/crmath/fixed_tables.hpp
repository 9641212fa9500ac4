// The constants and tables of the integer fast paths of tan and 10^y, in
// fixed point, derived by the compiler from the series of constants.hpp
// (each within one unit of 2^-192 or better before it is rounded here).
#pragma once

#include <cstdint>

#include "design/crmath/constants.hpp"
#include "peq_predict/crmath/fixed.hpp"

namespace peq::crmath::consts {

// round(v * 2^(q - b)) for a value v with b > q fraction bits; the result
// must lie below 2^128.
template <int C>
constexpr fx::u128 to_fixed(const mp::Nat<C> &v, int b, int q) {
    const mp::Nat<C> twice = mp::shr(v, b - q - 1);
    const mp::Nat<C> r = mp::shr(mp::add(twice, mp::from_u64<C>(1)), 1);
    return {mp::bits_u64(r, 64, 64), mp::bits_u64(r, 0, 64)};
}

// round(num / den * 2^64), for num < den.
constexpr uint64_t q64(uint32_t num, uint32_t den) {
    mp::Nat<4> x = mp::mul_small(mp::pow2<4>(65), num);
    mp::div_small(x, den);
    return mp::bits_u64(mp::shr(mp::add(x, mp::from_u64<4>(1)), 1), 0, 64);
}

template <int N>
struct FixedTable {
    fx::u128 v[N];
};

// tan(j / 256) in Q127, j = 0 .. 202 (the values of tan_table, rounded once).
constexpr FixedTable<kTrigTableSize> tan_table_q127() {
    constexpr int f = kTableBits;
    const SinCos<kTableCap> step = sin_cos(mp::pow2<kTableCap>(f - 8), f);
    SinCos<kTableCap> a{mp::Nat<kTableCap>{}, mp::pow2<kTableCap>(f)};
    FixedTable<kTrigTableSize> t{};
    for (int j = 0; j < kTrigTableSize; ++j) {
        t.v[j] = to_fixed(mp::div(mp::shl(a.s, f), a.c), f, 127);
        a = rotate(a, step);
    }
    return t;
}

// 2^(j / 64) in Q126, j = 0 .. 63.
constexpr FixedTable<kExpTableSize> exp2_table_q126() {
    constexpr int f = kTableBits;
    const mp::Nat<kTableCap> step = exp_series(mp::shr(ln2<kTableCap>(f), 6), f);
    mp::Nat<kTableCap> a = mp::pow2<kTableCap>(f);
    FixedTable<kExpTableSize> t{};
    for (int j = 0; j < kExpTableSize; ++j) {
        t.v[j] = to_fixed(a, f, 126);
        a = mp::mul_fix(a, step, f);
    }
    return t;
}

// The constants of the fast 10^y: log2(10) in Q126 (it is below 4) and
// ln 2 in Q128, both rounded to nearest.
struct Exp10Fixed {
    fx::u128 log2_10, ln2;
};

constexpr Exp10Fixed exp10_fixed() {
    constexpr int C = 24, b = 256;
    return {to_fixed(log2_10<C>(b), b, 126), to_fixed(ln2<C>(b), b, 128)};
}

// pi/2 in Q190 as three 64-bit words, most significant first, rounded to
// nearest (pi * 2^b read with b + 1 fraction bits is pi/2).
struct Words3 {
    uint64_t w[3];
};

constexpr Words3 half_pi_q190() {
    constexpr int C = 24, b = 256;
    const mp::Nat<C> half = pi<C>(b);
    const mp::Nat<C> twice = mp::shr(half, b + 1 - 190 - 1);
    const mp::Nat<C> r = mp::shr(mp::add(twice, mp::from_u64<C>(1)), 1);
    return {{mp::bits_u64(r, 128, 64), mp::bits_u64(r, 64, 64), mp::bits_u64(r, 0, 64)}};
}

}  // namespace peq::crmath::consts
