// sin(x) and cos(x), correctly rounded. They share the reduction and the
// table, so they live together.
//
// Fast path: |x| = k pi/2 + r (trig_reduce.hpp, relative error 2^-104; sin
// and cos amplify a relative argument error at most by r cot r <= 1 and
// r tan r <= 0.83 for |r| <= pi/4), |r| = a_j + t, |t| <= 2^-9, with the
// table pairs S = sin(a_j), C = cos(a_j):
//   sin(a + t) = S + (C st + S pc),  cos(a + t) = C + (C pc - S st),
//   st = sin t = t.hi + (t.lo + t.hi s (-1/6 + s (1/120 - s / 5040))),
//   pc = cos t - 1 = -s.hi/2 + (-s.lo/2 - t.hi t.lo + s.hi^2 (1/24 - s.hi/720)),
// s = t.hi^2 (as the exact pair s.hi + s.lo in pc). Omitted terms: below
// t^9 / 9! <= 2^-90 |t| in st and t^8 / 8! <= 2^-87 in pc. st's correction,
// below 2^-20.58 |t|, is within 4.75u of its polynomial (2^-71.3 |t|), t.lo
// left out of it costs 2^-72 |t| and the last sum 2^-73.5 |t|: st is within
// 2^-70.4 |st|. pc's small part is below 2^-40 and rounds within 2^-91: pc
// is within 2^-87. For j >= 1, sin(a + t) >= max(S / 2, |t|) and cos(a + t)
// >= 0.7, so st's error stays below 2^-70.4 of the result, and the table
// pairs (2^-106) and the four pair operations (2^-100 each) add below 2^-97:
// both results are within 2^-70.3 of sin(x) and cos(x), inside
// kSinCosBound = 2^-69. The quadrant's sign changes are exact.
//
// Slow path (trig_slow.cpp) for |x| >= 2^31, |r| < 2^-50 and every result
// the rounding test cannot decide.
#include <cfloat>

#include "design/crmath/constants.hpp"
#include "peq_predict/crmath/crmath.hpp"
#include "design/crmath/trig_reduce.hpp"

namespace peq::crmath {
namespace {

constexpr consts::SinCosTable kSinCosTable = consts::sin_cos_table();

constexpr double kS3 = -1.0 / 6.0, kS5 = 1.0 / 120.0, kS7 = -1.0 / 5040.0;
constexpr double kC4 = 1.0 / 24.0, kC6 = -1.0 / 720.0;

// sin|r| (want_sin) or cos|r| for the reduced argument r.
dd sin_or_cos_abs(const dd &r, bool want_sin) {
    const detail::TableArg ta =
        r.hi < 0 ? detail::table_arg(-r.hi, -r.lo) : detail::table_arg(r.hi, r.lo);
    const double th = ta.t.hi, tl = ta.t.lo;
    const dd sq = two_prod(th, th);
    const double s = sq.hi;
    const dd st = fast_two_sum(th, tl + th * (s * (kS3 + s * (kS5 + s * kS7))));
    const dd pc = fast_two_sum(-0.5 * s, (-0.5 * sq.lo - th * tl) + (s * s) * (kC4 + s * kC6));
    if (ta.j == 0) return want_sin ? st : dd_add({1.0, 0.0}, pc);
    const dd S = kSinCosTable.s[ta.j], C = kSinCosTable.c[ta.j];
    if (want_sin) return dd_add(S, dd_add(dd_mul(C, st), dd_mul(S, pc)));
    return dd_add(C, dd_add(dd_mul(C, pc), dd_neg(dd_mul(S, st))));
}

// sin(x) (want_sin) or cos(x): by the quadrant q of |x|,
//   sin|x| = sin r, cos r, -sin r, -cos r    cos|x| = cos r, -sin r, -cos r, sin r
// with sin r = sign(r) sin|r|; sin is odd and cos even in x.
detail::Approx sin_or_cos(double x, bool want_sin) {
    const bool neg_x = x < 0;
    const detail::Reduced red = detail::reduce_fast(neg_x ? -x : x);
    if (!red.ok) return {{0.0, 0.0}, false};
    const unsigned q = want_sin ? red.quadrant : (red.quadrant + 1) & 3u;
    const bool use_sin = (q & 1u) == 0;  // sin r in quadrants 0 and 2 of sin
    dd v = sin_or_cos_abs(red.r, use_sin);
    bool neg = q >= 2;
    if (use_sin && red.r.hi < 0) neg = !neg;
    if (want_sin && neg_x) neg = !neg;
    if (neg) v = dd_neg(v);
    return {v, true};
}

}  // namespace

namespace detail {

Approx sin_fast(double x) {
    return sin_or_cos(x, true);
}
Approx cos_fast(double x) {
    return sin_or_cos(x, false);
}

}  // namespace detail

double cr_sin(double x) {
    const double ax = x < 0 ? -x : x;
    if (!(ax <= DBL_MAX)) return x - x;
    // 0 < x - sin x < x^3 / 6 < 2^-56.5 |x|, below half the gap under |x|.
    if (ax < 0x1p-27) return x;
    const detail::Approx a = detail::sin_fast(x);
    double out;
    if (a.ok && round_decided(a.v.hi, a.v.lo, scaled_abs(a.v.hi, detail::kSinCosBound - 1), out))
        return out;
    return detail::sin_slow(x);
}

double cr_cos(double x) {
    const double ax = x < 0 ? -x : x;
    if (!(ax <= DBL_MAX)) return x - x;
    // 1 - cos x < x^2 / 2 < 2^-55, inside the half gap 2^-54 below 1.
    if (ax < 0x1p-27) return 1.0;
    const detail::Approx a = detail::cos_fast(x);
    double out;
    if (a.ok && round_decided(a.v.hi, a.v.lo, scaled_abs(a.v.hi, detail::kSinCosBound - 1), out))
        return out;
    return detail::cos_slow(x);
}

}  // namespace peq::crmath
