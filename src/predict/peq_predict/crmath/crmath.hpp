// Correctly rounded tan, sin, cos and 10^y for the filter designs: each
// returns the double nearest to the exact value (ties to even), for every
// double argument, with the IEEE results for NaN and infinities (NaN for
// tan, sin and cos of an infinity; 10^+inf = inf, 10^-inf = 0). The result
// is a property of these functions, not of the platform's C library, so the
// coefficient words are the same on every target.
//
// Each function has a fast path with a proven relative error bound and a
// rounding test, and a slow path in exact integer multiprecision that
// decides the rare arguments whose result the fast path cannot round (see
// detail below and the comments at each function). The fast paths of tan and
// 10^y, which every band design calls, run in integer fixed point
// (fixed.hpp), cheap on a core without a floating-point unit; those of sin
// and cos in double-double arithmetic.
#pragma once

#include "peq_predict/crmath/dd.hpp"
#include "peq_predict/crmath/fixed.hpp"

namespace peq::crmath {

double cr_tan(double x);
double cr_sin(double x);
double cr_cos(double x);
double cr_exp10(double y);  // pow(10, y)

// The two paths, exposed for the tests.
namespace detail {

// A double-double fast-path value: f(x) ~ v.hi + v.lo with a relative
// error below 2^-bound, or ok = false where the fast path does not apply.
struct Approx {
    dd v;
    bool ok;
};

// A fixed-point fast-path value: f(x) ~ (-1)^neg * m * 2^e (m != 0) with a
// relative error below 2^-bound, or ok = false where the fast path does not
// apply.
struct Fixed {
    fx::u128 m;
    int e;
    bool neg;
    bool ok;
};

// Error bounds of the fast paths, as powers of two. The double-double
// rounding test uses the margin bound - 1 (so delta / 2 covers the error),
// the fixed-point one the bound itself.
inline constexpr int kTanBound = 78, kSinCosBound = 69, kExp10Bound = 82;

// Fast paths, for arguments past the special cases of the public functions
// (finite, |x| >= 2^-27; for 10^y, 2^-56 <= |y|, -324 < y < 309).
Fixed tan_fast(double x);
Approx sin_fast(double x);
Approx cos_fast(double x);
Fixed exp10_fast(double y);

// Slow paths, starting at precision stage first_stage (0, 1 or 2), for the
// same arguments and, for 10^y, any |y| < 324.
inline constexpr int kSlowStages = 3;
double tan_slow(double x, int first_stage = 0);
double sin_slow(double x, int first_stage = 0);
double cos_slow(double x, int first_stage = 0);
double exp10_slow(double y, int first_stage = 0);

}  // namespace detail
}  // namespace peq::crmath
