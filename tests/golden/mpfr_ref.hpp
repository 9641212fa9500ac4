// GNU MPFR as the reference for correctly rounded doubles: the golden file's
// generator and the host tests share it. Every function sets the exponent
// range of double (with gradual underflow) before it rounds.
#pragma once

// <cstdint> first: mpfr.h declares its intmax_t functions only after it.
#include <cstdint>
#include <mpfr.h>

#include <cmath>
#include <cstring>

namespace peq::mpfr_ref {

using Fn = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// A number of the given precision, released on scope exit.
class Num {
  public:
    explicit Num(mpfr_prec_t prec) { mpfr_init2(v_, prec); }
    ~Num() { mpfr_clear(v_); }
    Num(const Num &) = delete;
    Num &operator=(const Num &) = delete;
    mpfr_ptr get() { return v_; }
    operator mpfr_ptr() { return v_; }

  private:
    mpfr_t v_;
};

// RN(f(x)) in double: 53 bits, double's exponent range and subnormals.
inline double rounded(Fn f, double x) {
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    Num a(53), r(53);
    mpfr_set_d(a, x, MPFR_RNDN);
    const int t = f(r, a, MPFR_RNDN);
    mpfr_subnormalize(r, t, MPFR_RNDN);
    return mpfr_get_d(r, MPFR_RNDN);
}

inline double tan(double x) {
    return rounded(mpfr_tan, x);
}
inline double sin(double x) {
    return rounded(mpfr_sin, x);
}
inline double cos(double x) {
    return rounded(mpfr_cos, x);
}
inline double exp10(double y) {
    return rounded(mpfr_exp10, y);
}  // pow(10, y)

// MPFR's widest exponent range, for working with long constants.
inline void full_range() {
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
}

// f(x) at out's precision (for error measurements).
inline void precise(Fn f, double x, mpfr_ptr out) {
    full_range();
    Num a(53);
    mpfr_set_d(a, x, MPFR_RNDN);
    f(out, a, MPFR_RNDN);
}

// How far v lies from the nearest midpoint between two doubles, in units of
// the last place of its double (0 is a midpoint, 0.5 a double).
inline double midpoint_distance_of(mpfr_srcptr v) {
    if (!mpfr_number_p(v) || mpfr_zero_p(v)) return 0.5;
    Num s(mpfr_get_prec(v) + 64);
    const mpfr_exp_t e = mpfr_get_exp(v);  // |v| in [2^(e-1), 2^e)
    const long ulp = e - 53 < -1074 ? -1074 : static_cast<long>(e - 53);
    mpfr_abs(s, v, MPFR_RNDN);
    mpfr_mul_2si(s, s, -ulp, MPFR_RNDN);
    mpfr_frac(s, s, MPFR_RNDN);
    mpfr_sub_d(s, s, 0.5, MPFR_RNDN);
    return std::fabs(mpfr_get_d(s, MPFR_RNDN));
}

// The same for f(x); small values mark the arguments that are hardest to
// round.
inline double midpoint_distance(Fn f, double x) {
    Num v(160);
    precise(f, x, v);
    return midpoint_distance_of(v);
}

// |(value * 2^scale) - f(x)| / |f(x)| as a base-2 logarithm (-1000 when
// exact).
inline double log2_rel_error(Fn f, double x, double hi, double lo, int scale = 0) {
    Num ref(320), a(320);
    precise(f, x, ref);
    mpfr_set_d(a, hi, MPFR_RNDN);
    mpfr_add_d(a, a, lo, MPFR_RNDN);
    mpfr_mul_2si(a, a, scale, MPFR_RNDN);
    mpfr_sub(a, a, ref, MPFR_RNDN);
    if (mpfr_zero_p(a)) return -1000.0;
    mpfr_div(a, a, ref, MPFR_RNDN);
    mpfr_abs(a, a, MPFR_RNDN);
    return std::log2(mpfr_get_d(a, MPFR_RNDN));
}

// The same for a fixed-point value (-1)^neg * (hi 2^64 + lo) * 2^e.
inline double log2_rel_error_fixed(Fn f, double x, uint64_t hi, uint64_t lo, int e, bool neg) {
    Num ref(320), a(320), b(320);
    precise(f, x, ref);
    mpfr_set_uj(a, hi, MPFR_RNDN);
    mpfr_mul_2ui(a, a, 64, MPFR_RNDN);
    mpfr_set_uj(b, lo, MPFR_RNDN);
    mpfr_add(a, a, b, MPFR_RNDN);
    mpfr_mul_2si(a, a, e, MPFR_RNDN);
    if (neg) mpfr_neg(a, a, MPFR_RNDN);
    mpfr_sub(a, a, ref, MPFR_RNDN);
    if (mpfr_zero_p(a)) return -1000.0;
    mpfr_div(a, a, ref, MPFR_RNDN);
    mpfr_abs(a, a, MPFR_RNDN);
    return std::log2(mpfr_get_d(a, MPFR_RNDN));
}

inline uint64_t bits(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline double from_bits(uint64_t b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

}  // namespace peq::mpfr_ref
