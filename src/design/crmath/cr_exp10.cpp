// 10^y, correctly rounded: the pow(10, gain / 200) of the designs.
//
// Special cases: NaN gives NaN; y >= 309 gives +inf (10^309 > 2^1024) and
// y <= -324 gives +0 (10^-324 < 2^-1075, below half the least subnormal);
// |y| < 2^-56 gives 1 (|10^y - 1| < 2^-54.8, inside the half gaps around 1).
//
// Fast path, |y| <= 307 (results between 1e-307 and 1e307, all normal):
// k = round(64 y log2 10), k = 64 n + j, 10^y = 2^n * 2^(j/64) * e^u with
// u = (y - k log10(2)/64) ln 10, |u| <= ln 2 / 128 (1 + 2^-34) < 2^-7.5.
//   y - k e1 is exact (k e1 has at most 17 + 36 bits, and for k != 0 the
//   difference is a multiple of min(ulp(y), 2^-43) >= 2^-61 below 2^-8.7
//   in magnitude; for k = 0 it is y); |k e2| < 2^-27 rounds within 2^-80,
//   e1 + e2 is within 2^-96 of log10(2)/64 (so k times that within 2^-80):
//   u is within ln 10 * 2^-79 = 2^-77.8 (the pair product with ln 10 adds
//   2^-103).
//   e^u = 1 + u + u^2/2 + u^3 (1/6 + u (1/24 + ... + u^5 / 8!)): the omitted
//   terms are below u^9 / 9! < 2^-86; the cubic part (below 2^-25.2) is
//   within 6.75u of its polynomial, 2^-75.45, and leaving u.lo out of it costs
//   2^-76.5; u^2/2 is the exact square of u.hi plus u.hi u.lo; the two
//   remaining sums round within 2^-78.2 and 2^-78.
//   The table pair 2^(j/64) (2^-106) and the final pair product (2^-100).
// In all the fast result is within 2^-74.4 of 10^y, inside kExp10Bound =
// 2^-73; the rounding test runs on the unscaled value, and the scaling by
// 2^n is exact because the result is normal.
//
// Slow path (exp10_slow.cpp): 307 < |y| < 324 (overflow, underflow and
// subnormal results) and every result the rounding test cannot decide.
#include "design/crmath/constants.hpp"
#include "design/crmath/crmath.hpp"

namespace peq::crmath {
namespace {

constexpr consts::DdTable<consts::kExpTableSize> kExp2Table = consts::exp2_table();
constexpr consts::Exp10Consts kE = consts::exp10_consts();

constexpr double kE3 = 1.0 / 6.0, kE4 = 1.0 / 24.0, kE5 = 1.0 / 120.0, kE6 = 1.0 / 720.0,
                 kE7 = 1.0 / 5040.0, kE8 = 1.0 / 40320.0;

}  // namespace

namespace detail {

Approx exp10_fast(double y) {
    const double kd = (y * kE.k64 + 0x1.8p52) - 0x1.8p52;
    const int k = static_cast<int>(kd);
    const int j = k & 63;
    const dd r = two_sum(y - kd * kE.e1, -(kd * kE.e2));
    const dd u = dd_mul(r, kE.ln10);
    const double uh = u.hi, ul = u.lo;

    const dd sq = two_prod(uh, uh);
    const double s = sq.hi;  // Estrin's scheme: a short chain of dependent operations
    const double cubic =
        (uh * s) * (((kE3 + uh * kE4) + s * (kE5 + uh * kE6)) + (s * s) * (kE7 + uh * kE8));
    const dd w = two_sum(uh, 0.5 * sq.hi);
    const double tiny = ((ul + 0.5 * sq.lo) + uh * ul) + w.lo;
    const dd e1 = two_sum(1.0, w.hi);
    const dd e = fast_two_sum(e1.hi, e1.lo + (cubic + tiny));
    return {dd_mul(kExp2Table.v[j], e), true, k >> 6};
}

}  // namespace detail

double cr_exp10(double y) {
    if (y != y) return y + y;
    if (y >= 309.0) return 0x1p1023 * 2.0;  // +inf
    if (y <= -324.0) return 0.0;
    const double ay = y < 0 ? -y : y;
    if (ay < 0x1p-56) return 1.0;
    if (ay <= 307.0) {
        const detail::Approx a = detail::exp10_fast(y);
        double out;
        if (round_decided(a.v.hi, a.v.lo, scaled_abs(a.v.hi, detail::kExp10Bound - 1), out))
            return out * exp2i(a.scale);
    }
    return detail::exp10_slow(y);
}

}  // namespace peq::crmath
