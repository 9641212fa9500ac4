// 10^y, correctly rounded: the pow(10, gain / 200) of the designs.
//
// Special cases: NaN gives NaN; y >= 309 gives +inf (10^309 > 2^1024) and
// y <= -324 gives +0 (10^-324 < 2^-1075, below half the least subnormal);
// |y| < 2^-56 gives 1 (|10^y - 1| < 2^-54.8, inside the half gaps around 1).
// They are told apart on the bits of y (the order of positive doubles is
// that of their bits), with no floating-point comparison.
//
// Fast path, for every other y (|y| < 324), in integer fixed point: 10^y = 2^t with t = y log2(10)
// = n + j/64 + u, n an integer, 0 <= j < 64, 0 <= u < 2^-6, and 10^y = 2^n * 2^(j/64) * e^v with v
// = u ln 2 < 2^-6.53.
//   t: |y| = M 2^(E - 52) (2^-56 <= |y| < 324, so -56 <= E <= 8) times L =
//   log2(10) 2^126 (nearest, within 1/2) is the 181-bit product M L =
//   |t| 2^(178 - E), read as n and the fraction f in Q128 (truncated); for
//   y < 0, -t = -(n + 1) + (1 - f). t is within |y| 2^-127 + 2^-128 <
//   2^-118.6, 2^-119.1 of 10^y relative.
//   v = u ln 2 (Q128, ln 2 to 2^-129): within 3 * 2^-128 + u 2^-129 <
//   2^-126.4. v^2 within 2^-126.3.
//   e^v - 1 = v + v^2/2 + v^3 q(v), q(v) = sum of v^(k-3) / k! for k = 3 ..
//   9, left out: the terms from v^10 / 10!, below 2^-87.1. q by Horner's
//   scheme in Q64 (constants to 2^-65, each product truncated, v to 2^-64):
//   within 1.56 * 2^-64 < 2^-63. w = v q in Q128 within 2^-128 + v 2^-63 +
//   q |dv| < 2^-69.49, v^3 q = v^2 w within 3 * 2^-128 + v^2 2^-69.49 + w
//   |d(v^2)| < 2^-82.55; the sum with v and v^2 / 2 adds 2^-125: e^v - 1
//   is within 2^-82.48.
//   2^(j/64) in Q126 (nearest, 2^-127 relative) times e^v: the product
//   truncated within 3 * 2^-126; relative to the result (>= 1): 2^-82.48 +
//   2^-124.
// In all the fast result is within 2^-82.46 of 10^y, inside kExp10Bound =
// 2^-82. The scaling by 2^n is exact; the rounding test rounds a subnormal
// result at its own precision and one beyond the largest double to
// infinity.
//
// Slow path (exp10_slow.cpp): every result the rounding test cannot decide,
// 10^23 (a midpoint) among them.
#include <bit>
#include <cmath>

#include "peq_predict/crmath/crmath.hpp"
#include "design/crmath/fixed_tables.hpp"

namespace peq::crmath {
namespace {

using fx::u128;

constexpr consts::FixedTable<consts::kExpTableSize> kExp2 = consts::exp2_table_q126();
constexpr consts::Exp10Fixed kC = consts::exp10_fixed();

// 1/k! in Q64 for k = 3 .. 9.
constexpr uint64_t kInvFactorial[7] = {
    consts::q64(1, 6),    consts::q64(1, 24),    consts::q64(1, 120),   consts::q64(1, 720),
    consts::q64(1, 5040), consts::q64(1, 40320), consts::q64(1, 362880)};

constexpr uint64_t kSignBit = uint64_t{1} << 63;
constexpr uint64_t kMantissa = (uint64_t{1} << 52) - 1;

constexpr uint64_t bits_of(double v) {
    return std::bit_cast<uint64_t>(v);
}

}  // namespace

namespace detail {

Fixed exp10_fast(double y) {
    const uint64_t bits = std::bit_cast<uint64_t>(y);
    const bool neg = (bits >> 63) != 0;
    const int E = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    const uint64_t M = (bits & kMantissa) | (uint64_t{1} << 52);

    // M L in three words w2 w1 w0; n = M L >> (s + 128), f = (M L >> s) mod
    // 2^128 with s = 50 - E in [42, 106].
    const u128 low = fx::mul64(M, kC.log2_10.lo);
    const u128 w21 = fx::add(fx::mul64(M, kC.log2_10.hi), {0, low.hi});
    const int s = 50 - E;
    u128 f;
    uint64_t n = 0;
    if (s < 64) {
        f = {(w21.lo >> s) | (w21.hi << (64 - s)), (low.lo >> s) | (w21.lo << (64 - s))};
        n = w21.hi >> s;
    } else {
        f = fx::shr(w21, s - 64);
    }
    int n2 = static_cast<int>(n);
    if (neg) {
        if (f.hi != 0 || f.lo != 0) {
            f = fx::sub({0, 0}, f);
            n2 = -n2 - 1;
        } else {
            n2 = -n2;
        }
    }
    const auto j = static_cast<int>(f.hi >> 58);
    const u128 u = {f.hi & ((uint64_t{1} << 58) - 1), f.lo};

    const u128 v = fx::mul_hi(u, kC.ln2);
    const u128 v2 = fx::mul_hi(v, v);
    uint64_t q = kInvFactorial[6];
    for (int k = 5; k >= 0; --k) q = kInvFactorial[k] + fx::mulhi64(v.hi, q);
    const u128 cubic = fx::mul_hi(v2, fx::mul_128x64(v, q));
    const u128 p = fx::add(fx::add(v, fx::shr(v2, 1)), cubic);  // e^v - 1
    const u128 t = kExp2.v[j];
    return {fx::add(t, fx::mul_hi(t, p)), n2 - 126, false, true};
}

}  // namespace detail

double cr_exp10(double y) {
    const uint64_t bits = std::bit_cast<uint64_t>(y);
    const uint64_t ay = bits & ~kSignBit;
    if (ay > bits_of(HUGE_VAL)) return y + y;  // NaN
    if (ay < bits_of(0x1p-56)) return 1.0;
    if (bits < kSignBit && bits >= bits_of(309.0)) return HUGE_VAL;
    if (bits > kSignBit && ay >= bits_of(324.0)) return 0.0;
    const detail::Fixed a = detail::exp10_fast(y);
    double out;
    if (fx::round_fixed(a.m, a.e, a.neg, detail::kExp10Bound, out)) return out;
    return detail::exp10_slow(y);
}

}  // namespace peq::crmath
