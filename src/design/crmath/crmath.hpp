// Correctly rounded tan, sin, cos and 10^y for the filter designs: each
// returns the double nearest to the exact value (ties to even), for every
// double argument, with the IEEE results for NaN and infinities (NaN for
// tan, sin and cos of an infinity; 10^+inf = inf, 10^-inf = 0). The result
// is a property of these functions, not of the platform's C library, so the
// coefficient words are the same on every target.
//
// Each function has a fast path in double-double arithmetic with a proven
// relative error bound and a rounding test, and a slow path in exact integer
// multiprecision that decides the rare arguments whose result the fast path
// cannot round (see detail below and the comments at each function).
#pragma once

#include "design/crmath/dd.hpp"

namespace peq::crmath {

double cr_tan(double x);
double cr_sin(double x);
double cr_cos(double x);
double cr_exp10(double y);  // pow(10, y)

// The two paths, exposed for the tests.
namespace detail {

// A fast-path value: f(x) ~ (v.hi + v.lo) * 2^scale with a relative error
// below 2^-bound, or ok = false where the fast path does not apply. Only
// 10^y has a scale other than 0.
struct Approx {
    dd v;
    bool ok;
    int scale = 0;
};

// Error bounds of the fast paths, as powers of two (bound) and the margin
// the rounding test uses (margin = bound - 1, so delta / 2 covers the error).
inline constexpr int kTanBound = 67, kSinCosBound = 69, kExp10Bound = 73;

// Fast paths, for arguments past the special cases of the public functions
// (finite, |x| >= 2^-27; for 10^y, 2^-56 <= |y| <= 307).
Approx tan_fast(double x);
Approx sin_fast(double x);
Approx cos_fast(double x);
Approx exp10_fast(double y);

// Slow paths, starting at precision stage first_stage (0, 1 or 2), for the
// same arguments and, for 10^y, any |y| < 324.
inline constexpr int kSlowStages = 3;
double tan_slow(double x, int first_stage = 0);
double sin_slow(double x, int first_stage = 0);
double cos_slow(double x, int first_stage = 0);
double exp10_slow(double y, int first_stage = 0);

}  // namespace detail
}  // namespace peq::crmath
