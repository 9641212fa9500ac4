// Conversion of designed double coefficients into fixed-point words.
//
// A word is trunc(RN(q * 2^bits + 0.5)): the quotient scaled by 2^bits
// (exact), one half added in double arithmetic (rounded to nearest, ties to
// even), then truncated toward zero into int32, saturating at both ends
// (infinities included); NaN gives 0. So the rounding is not symmetric about
// zero: 0.25 gives 536870912 but -0.25 gives -536870911, and rounding to
// nearest instead would move most negative words by one unit.
//
// The word is computed from the bits of q with integer operations that give
// exactly those double operations' result. With v = q 2^bits = m 2^k (m
// the 53-bit significand, |v| in [2^top, 2^(top + 1))): |v| < 1/4 gives 0
// (v + 1/2 lies in (1/4, 3/4)) and |v| >= 2^32 saturates. In between, v
// + 1/2 is exact unless the sum moves to a higher binade than v, where it
// drops v's last bit (rounding to even). For v >= 1/2 that moves the sum
// by 2^k <= 2^-21 at most, never across an integer (the sum lies within
// 1/2 above a power of two, itself on the grid); for v in [1/4, 1/2) it
// crosses 1 only from v = 1/2 - 2^-54, whose sum 1 - 2^-54 is a tie that
// rounds to the even 1. For v < 0 the sum -(|v| - 1/2) is exact (below
// 1/2 it truncates to 0). So the word is floor(|v| + 1/2) for v > 0, 1 at
// 1/2 - 2^-54, and -floor(|v| - 1/2) for v <= -1/2, all in 64-bit integers.
// On a core without a floating-point unit that replaces a scaling, an
// addition, three comparisons and a conversion, all in software.
#pragma once

#include <bit>
#include <cstdint>

#include "peq_predict/biquad_double.hpp"
#include "peq_predict/fixed_point.hpp"
#include "peq_predict/ieee_ops.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace peq::design {

// trunc(RN(q * 2^bits + 0.5)) with saturation to int32, NaN giving 0, for
// 0 <= bits <= 62.
inline int32_t word_from_double(double q, int bits) {
    constexpr uint64_t kMantissa = (uint64_t{1} << 52) - 1;
    const uint64_t b = std::bit_cast<uint64_t>(q);
    const bool neg = (b >> 63) != 0;
    const auto field = static_cast<int>((b >> 52) & 0x7FF);
    const int32_t saturated = neg ? INT32_MIN : INT32_MAX;
    if (field == 0x7FF) return (b & kMantissa) != 0 ? 0 : saturated;  // NaN, infinities
    const int top = field - 1023 + bits;
    if (field == 0 || top < -2) return 0;  // zeros and subnormals have |v| < 2^-1000
    if (top >= 32) return saturated;
    const uint64_t m = (b & kMantissa) | (uint64_t{1} << 52);
    const int k = top - 52;  // |v| = m 2^k, -54 <= k <= -21
    uint64_t w;
    if (!neg) {
        if (top == -2 && m == (uint64_t{1} << 53) - 1) return 1;  // v = 1/2 - 2^-54
        w = (m + (uint64_t{1} << (-k - 1))) >> -k;
    } else {
        if (top < -1) return 0;  // v in (-1/2, -1/4]: the sum lies in [1/4, 1/2)
        w = (m - (uint64_t{1} << (-k - 1))) >> -k;
    }
    if (w >= (uint64_t{1} << 31)) return saturated;
    const auto t = static_cast<int32_t>(w);
    return neg ? -t : t;
}

// Q31 word of a quotient.
inline int32_t q31_from_double(double quotient) {
    return word_from_double(quotient, 31);
}

// Q15 word of a crossover quotient: as the Q31 conversion at 2^15, then only
// the low 16 bits remain, sign-extended. A value of 32768 or more therefore
// wraps instead of saturating.
inline int32_t q15_from_double_wrap16(double quotient) {
    return peq::fx::low16(word_from_double(quotient, 15));
}

// The record of a design: b_k / d_ff and -a_k / d_fb each made a word by
// Word (q31_from_double, or q15_from_double_wrap16 for a crossover), and
// the design's scale, which is also returned.
template <int32_t (*Word)(double)>
inline int32_t coef_from_design(const BiquadDouble &d, peq_coef *coef) {
    coef->neg_a1 = Word(-quot(d.a1, d.d_fb));
    coef->b0 = Word(quot(d.b0, d.d_ff));
    coef->b2 = Word(quot(d.b2, d.d_ff));
    coef->scale = d.scale;
    coef->neg_a2 = Word(-quot(d.a2, d.d_fb));
    coef->b1 = Word(quot(d.b1, d.d_ff));
    return d.scale;
}

}  // namespace peq::design
