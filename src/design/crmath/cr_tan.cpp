// tan(x), correctly rounded.
//
// Fast path in integer fixed point (fixed.hpp), |x| = k pi/2 + r:
//   |x| < RN(pi/4): k = 0 and r = |x|, exact.
//   below RN(3 RN(pi/4)): k = 1 and r = |x| - pi/2, pi/2 in Q190 (to
//   2^-191). |x| >= 1/2 is a multiple of 2^-53, so |x| 2^190 is one 64-bit
//   word times 2^128 and the 192-bit difference is exact; its leading 128
//   bits keep r within 2^-127 relative, and pi/2 adds 2^-141 for |r| >=
//   2^-50 (a smaller |r| goes to the slow path).
//   up to 2^31: the double-double reduction of trig_reduce.hpp, within
//   2^-104 |r|, its pair converted exactly but for bits below 2^-127 |r|.
// tan amplifies a relative error of r at most by 2r / sin 2r <= pi/2. Then
// |r| = a_j + t with a_j = j / 256 and |t| <= 2^-9 (|r| >= 2^-9 truncated to
// Q127 for that, within 2^-118 of |r|), tan t = t (1 + G + R) with
//   G = s (1/3 + s (2/15 + s (17/315 + s 62/2835))), s = t^2,
// R being the series from the term in t^10, below 0.00887 s^5 (1 + 2^-16)
// < 2^-96.8. G runs in 64-bit words: t in Q72 (truncated), s in Q80
// within 2 |t| 2^-72 + 2^-80 <= 2^-79, the inner polynomial h in Q64
// (constants to 2^-65, three products truncated, s to 2^-64) within
// 1.64 * 2^-64 < 2^-63.2, and G = s h in Q80 within 2^-80 + s 2^-63.2 +
// h 2^-79 < 2^-78.93. tau = t + t G (truncated to 2^-127): within 2^-78.92
// of tan t, relative.
//   j = 0: tan |r| = tau (halved into 128 bits: 2^-126), cot |r| = 1/tau
//   (fx::div, 2^-115).
//   j >= 1: tan(a_j + t) = (A + tau) / (1 - A tau), A = tan(a_j) in Q127
//   (nearest), cot the inverse. An error e |tau| of tau enters the quotient
//   at most (|tau| / (A + tau) + A |tau| / (1 - A tau)) e <= 1.0022 e
//   (A >= 2 |tau|, A <= 1.0078, |A tau| <= 2^-8.9): 2^-78.89. A's rounding
//   (2^-128), the truncated product A tau (6 units of 2^-127) and the
//   quotient (2^-115) add below 2^-114 relative (A + tau >= 2^-9, 1 - A tau
//   >= 0.997).
// With the argument's 2^-103.3, the fast result is within 2^-78.8 of
// tan(x), inside kTanBound = 2^-78.
//
// Slow path (trig_slow.cpp) for |x| >= 2^31, |r| < 2^-50 and every result
// the rounding test cannot decide.
#include <bit>
#include <cmath>
#include <cstdint>

#include "peq_predict/crmath/crmath.hpp"
#include "design/crmath/fixed_tables.hpp"
#include "design/crmath/trig_reduce.hpp"

namespace peq::crmath {
namespace {

using fx::u128;

constexpr consts::FixedTable<consts::kTrigTableSize> kTanTable = consts::tan_table_q127();
constexpr consts::Words3 kHalfPi = consts::half_pi_q190();
constexpr uint64_t kT3 = consts::q64(1, 3), kT5 = consts::q64(2, 15), kT7 = consts::q64(17, 315),
                   kT9 = consts::q64(62, 2835);

constexpr uint64_t kSignBit = uint64_t{1} << 63;
constexpr uint64_t kMantissa = (uint64_t{1} << 52) - 1;
constexpr uint64_t kHidden = uint64_t{1} << 52;
constexpr uint64_t kPiOver4 = std::bit_cast<uint64_t>(detail::kPi.pi_over_4);
constexpr uint64_t kThreePiOver4 = std::bit_cast<uint64_t>(3.0 * detail::kPi.pi_over_4);

// |value| = m * 2^e.
struct Mag {
    u128 m;
    int e;
};

// |x| - pi/2 for M 2^(E - 52) = |x| in [RN(pi/4), 3 pi/4), E in -1 .. 1;
// false when |r| < 2^-50. neg is the sign of r.
bool reduce_half_pi(uint64_t M, int E, Mag &r, bool &neg) {
    const uint64_t w = M << (E + 10);  // |x| * 2^190 = w * 2^128
    const auto d = static_cast<int64_t>(w - kHalfPi.w[0]);
    const u128 low = {kHalfPi.w[1], kHalfPi.w[2]};
    uint64_t hi;  // |r| * 2^190 = hi * 2^128 + lo
    u128 lo;
    if (d > 0) {
        hi = static_cast<uint64_t>(d - 1);
        lo = fx::sub({0, 0}, low);
        neg = false;
    } else {
        hi = static_cast<uint64_t>(-d);
        lo = low;
        neg = true;
    }
    if (hi < (uint64_t{1} << 12)) return false;
    const int lz = std::countl_zero(hi);
    r.m = lz == 0 ? u128{hi, lo.hi}
                  : u128{(hi << lz) | (lo.hi >> (64 - lz)), (lo.hi << lz) | (lo.lo >> (64 - lz))};
    r.e = 64 - lz - 190;
    return true;
}

// |r| of the reduction's pair, |r.hi| >= 2^-50 and |r.lo| <= ulp(r.hi) / 2.
Mag from_pair(const dd &r) {
    const uint64_t hb = std::bit_cast<uint64_t>(r.hi), lb = std::bit_cast<uint64_t>(r.lo);
    const int e = static_cast<int>((hb >> 52) & 0x7FF) - 1075 - 75;
    u128 m = {((hb & kMantissa) | kHidden) << 11, 0};  // |r.hi| = m 2^e
    const auto lo_field = static_cast<int>((lb >> 52) & 0x7FF);
    if (lo_field != 0) {  // a zero or subnormal r.lo lies below the bits kept
        const uint64_t ml = (lb & kMantissa) | kHidden;
        const int sh = lo_field - 1075 - e;  // <= 22
        const u128 lo = sh >= 0 ? fx::shl({0, ml}, sh) : u128{0, sh > -64 ? ml >> -sh : 0};
        m = ((hb ^ lb) >> 63) == 0 ? fx::add(m, lo) : fx::sub(m, lo);
    }
    const int lz = fx::clz(m);
    return {fx::shl(m, lz), e - lz};
}

// G of tan t = t (1 + G + R) in Q80, from t in Q72.
uint64_t series(uint64_t t72) {
    const uint64_t s80 = fx::mulhi64(t72, t72);
    const uint64_t s64 = s80 >> 16;
    uint64_t h = kT7 + fx::mulhi64(s64, kT9);
    h = kT5 + fx::mulhi64(s64, h);
    h = kT3 + fx::mulhi64(s64, h);
    return fx::mulhi64(s80, h);
}

// n / d for any nonzero n and d.
Mag quotient(const Mag &n, const Mag &d) {
    const int ln = fx::clz(n.m) - 1, ld = fx::clz(d.m);
    const u128 num = ln >= 0 ? fx::shl(n.m, ln) : fx::shr(n.m, 1);
    return {fx::div(num, fx::shl(d.m, ld)), n.e - d.e - ln + ld - 127};
}

// tan |r| (odd false) or cot |r| (odd true), r normalized (m >= 2^127)
// with 2^-50 <= |r| <= pi/4 (1 + 2^-20).
Mag tan_or_cot(const Mag &r, bool odd) {
    const int top = r.e + 127;  // |r| in [2^top, 2^(top + 1))
    if (top < -9) {             // j = 0, t = |r|
        const int sh = -r.e - 72;
        const uint64_t t72 = sh < 128 ? fx::shr(r.m, sh).lo : 0;
        const u128 half = fx::shr(r.m, 1);
        const Mag tau = {fx::add(half, fx::shr(fx::mul_128x64(half, series(t72)), 16)), r.e + 1};
        return odd ? quotient({{uint64_t{1} << 63, 0}, -127}, tau) : tau;
    }
    const u128 rq = fx::shr(r.m, -top);  // |r| in Q127
    const uint64_t j = fx::add(rq, {uint64_t{1} << 54, 0}).hi >> 55;
    const u128 aj = {j << 55, 0};
    const bool neg_t = fx::less(rq, aj);
    const u128 tm = neg_t ? fx::sub(aj, rq) : fx::sub(rq, aj);  // |t| in Q127, <= 2^118
    const uint64_t t72 = (tm.hi << 9) | (tm.lo >> 55);
    const u128 tau = fx::add(tm, fx::shr(fx::mul_128x64(tm, series(t72)), 16));
    const u128 a = kTanTable.v[j];
    const u128 a_tau = fx::shl(fx::mul_hi(a, tau), 1);
    const u128 one = {uint64_t{1} << 63, 0};
    const Mag num = {neg_t ? fx::sub(a, tau) : fx::add(a, tau), -127};
    const Mag den = {neg_t ? fx::add(one, a_tau) : fx::sub(one, a_tau), -127};
    return odd ? quotient(den, num) : quotient(num, den);
}

}  // namespace

namespace detail {

Fixed tan_fast(double x) {
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const bool neg_x = (bits >> 63) != 0;
    const uint64_t ax = bits & ~kSignBit;
    const int E = static_cast<int>(ax >> 52) - 1023;
    const uint64_t M = (ax & kMantissa) | kHidden;
    Mag r;
    bool neg_r = false;
    unsigned quadrant = 0;
    if (ax < kPiOver4) {
        r = {{M << 11, 0}, E - 127};
    } else if (ax < kThreePiOver4) {
        if (!reduce_half_pi(M, E, r, neg_r)) return {{0, 0}, 0, false, false};
        quadrant = 1;
    } else {
        const Reduced red = reduce_fast(std::bit_cast<double>(ax));
        if (!red.ok) return {{0, 0}, 0, false, false};
        neg_r = (std::bit_cast<uint64_t>(red.r.hi) >> 63) != 0;
        r = from_pair(red.r);
        quadrant = red.quadrant;
    }
    // tan(x) = s_x s_r tan|r| for even k, -s_x s_r cot|r| for odd k.
    const bool odd = (quadrant & 1u) != 0;
    const Mag v = tan_or_cot(r, odd);
    return {v.m, v.e, (neg_x != neg_r) != odd, true};
}

}  // namespace detail

double cr_tan(double x) {
    const uint64_t ax = std::bit_cast<uint64_t>(x) & ~kSignBit;
    if (ax >= std::bit_cast<uint64_t>(HUGE_VAL)) return x - x;  // NaN for NaN and both infinities
    // |tan x - x| < |x|^3 / 2.9 < 2^-55.5 |x|, below half an ulp of x.
    if (ax < std::bit_cast<uint64_t>(0x1p-27)) return x;
    const detail::Fixed a = detail::tan_fast(x);
    double out;
    if (a.ok && fx::round_fixed(a.m, a.e, a.neg, detail::kTanBound, out)) return out;
    return detail::tan_slow(x);
}

}  // namespace peq::crmath
