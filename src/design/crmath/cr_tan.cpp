// tan(x), correctly rounded.
//
// Fast path: |x| = k pi/2 + r (trig_reduce.hpp, relative error 2^-104,
// which tan amplifies at most by 2r / sin 2r <= pi/2), |r| = a_j + t with
// the table pair A = tan(a_j), and
//   tan(|r|) = (A + tau) / (1 - A tau),   cot(|r|) = (1 - A tau) / (A + tau),
// tan(x) = +-tan(r) for even k and -+cot(r) for odd k. For |t| <= 2^-9:
//   tau = t.hi + (t.lo + c), c = t.hi^3 (1/3 + s (2/15 + s (17/315 +
//   s 62/2835))), s = t.hi^2. The omitted terms of the series sum below
//   0.009 |t|^11 <= 2^-96 |t|; c, below 2^-19.58 |t|, is within 5u |c| of
//   its polynomial (coefficients and roundings), 2^-70.3 |t|; leaving t.lo
//   out of c costs t^2 |t.lo| <= 2^-71 |t|, and t.lo + c rounds within
//   2^-72.5 |t|. So tau is within 2^-69.4 |tau|.
// An error in tau enters the quotient multiplied by (1 + A^2) / ((A + tau)
// (1 - A tau)), with |tau| <= |A + tau| (A >= 2 |tau| for j >= 1) and A <=
// 1.007: at most 2.02 times, 2^-68.4 relative. The table pair (2^-106) and
// the pair operations (numerator 9u^2, denominator 2u^2, quotient 2^-101)
// add below 2^-98. In all the fast result is within 2^-68.3 of tan(x),
// inside kTanBound = 2^-67.
//
// Slow path (trig_slow.cpp) for |x| >= 2^31, |r| < 2^-50 and every result
// the rounding test cannot decide.
#include <cfloat>

#include "design/crmath/constants.hpp"
#include "design/crmath/crmath.hpp"
#include "design/crmath/trig_reduce.hpp"

namespace peq::crmath {
namespace {

constexpr consts::DdTable<consts::kTrigTableSize> kTanTable = consts::tan_table();

constexpr double kT3 = 1.0 / 3.0, kT5 = 2.0 / 15.0, kT7 = 17.0 / 315.0, kT9 = 62.0 / 2835.0;

}  // namespace

namespace detail {

Approx tan_fast(double x) {
    const bool neg_x = x < 0;
    const Reduced red = reduce_fast(neg_x ? -x : x);
    if (!red.ok) return {{0.0, 0.0}, false};
    const bool neg_r = red.r.hi < 0;
    const TableArg ta = neg_r ? table_arg(-red.r.hi, -red.r.lo) : table_arg(red.r.hi, red.r.lo);

    const double th = ta.t.hi;
    const double s = th * th;
    const double c = th * (s * (kT3 + s * (kT5 + s * (kT7 + s * kT9))));
    const dd tau = fast_two_sum(th, ta.t.lo + c);

    const bool odd = (red.quadrant & 1u) != 0;
    dd v;
    if (ta.j == 0) {
        v = odd ? dd_div({1.0, 0.0}, tau) : tau;
    } else {
        const dd a = kTanTable.v[ta.j];
        const dd num = dd_add_nc(a, tau);  // A >= 2 |tau|: no cancellation
        // den = 1 - A tau, |A tau| < 2^-8.9: the exact product's pair less
        // the cross terms, 1 - p.hi exact; within 2u^2.
        const dd p = two_prod(a.hi, tau.hi);
        const double l = p.lo + (a.hi * tau.lo + a.lo * tau.hi);
        const dd d = fast_two_sum(1.0, -p.hi);
        const dd den = fast_two_sum(d.hi, d.lo - l);
        v = odd ? dd_div(den, num) : dd_div(num, den);
    }
    // tan(x) = s_x s_r tan|r| for even k, -s_x s_r cot|r| for odd k.
    if ((neg_x != neg_r) != odd) v = dd_neg(v);
    return {v, true};
}

}  // namespace detail

double cr_tan(double x) {
    const double ax = x < 0 ? -x : x;
    if (!(ax <= DBL_MAX)) return x - x;  // NaN for NaN and both infinities
    // |tan x - x| < |x|^3 / 2.9 < 2^-55.5 |x|, below half an ulp of x.
    if (ax < 0x1p-27) return x;
    const detail::Approx a = detail::tan_fast(x);
    double out;
    if (a.ok && round_decided(a.v.hi, a.v.lo, scaled_abs(a.v.hi, detail::kTanBound - 1), out))
        return out;
    return detail::tan_slow(x);
}

}  // namespace peq::crmath
