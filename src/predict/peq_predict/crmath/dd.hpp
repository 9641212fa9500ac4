// Double-double vocabulary of the fast paths of sin and cos and of the fast
// argument reduction: a value held as an unevaluated
// sum hi + lo of two doubles with |lo| <= ulp(hi) / 2.
//
// Exact building blocks: Knuth's two-sum, the fast two-sum for |a| >= |b|,
// and Dekker's exact product with Veltkamp's split (no fused multiply-add:
// the project compiles with -ffp-contract=off, and every target rounds each
// operation separately to nearest). With u = 2^-53, the pair operations have
// these relative error bounds (Joldes, Muller and Popescu, "Tight and
// rigorous error bounds for basic building blocks of double-word
// arithmetic", 2017), valid while nothing overflows or underflows:
//   add      3 u^2 (also under cancellation)
//   mul      7 u^2
// The fast paths budget 2^-100 for each, above both.
#pragma once

#include <bit>
#include <cstdint>

namespace peq::crmath {

struct dd {
    double hi, lo;
};

// a + b = s + e exactly.
constexpr dd two_sum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    const double e = (a - (s - bb)) + (b - bb);
    return {s, e};
}

// a + b = s + e exactly, for |a| >= |b| (or a = 0).
constexpr dd fast_two_sum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// a = hi + lo with hi holding the upper 26 bits.
constexpr dd split(double a) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    const double hi = c - (c - a);
    return {hi, a - hi};
}

// a * b = p + e exactly (Dekker).
constexpr dd two_prod(double a, double b) {
    const double p = a * b;
    const dd as = split(a), bs = split(b);
    const double e = ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo;
    return {p, e};
}

constexpr dd dd_add(dd a, dd b) {
    const dd s = two_sum(a.hi, b.hi);
    const dd t = two_sum(a.lo, b.lo);
    const dd u = fast_two_sum(s.hi, s.lo + t.hi);
    return fast_two_sum(u.hi, u.lo + t.lo);
}

constexpr dd dd_neg(dd a) {
    return {-a.hi, -a.lo};
}

constexpr dd dd_mul(dd a, dd b) {
    const dd p = two_prod(a.hi, b.hi);
    return fast_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// The rounding test of the double-double fast paths. Given h = RN(h + l),
// |l| <= 2^-50 |h|, and an exact value y with |h + l - y| <= delta / 2,
// where delta is at least 2^-100 |h| and nothing underflows: RN(l - delta)
// is then at most l - delta / 2 (its rounding error is below 2^-102 |h|),
// so h + RN(l - delta) <= y <= h + RN(l + delta), and since rounding is
// monotonic the two sums below bracket RN(y). When they agree, that is the
// correctly rounded result; when they do not, y may lie on either side of a
// midpoint and the caller takes its slow path.
inline bool round_decided(double h, double l, double delta, double &out) {
    const double below = h + (l - delta);
    const double above = h + (l + delta);
    if (below != above) return false;
    out = below;
    return true;
}

// |x| * 2^-k for a power-of-two margin, by exponent arithmetic (exact for
// the normal results the fast paths produce).
inline double scaled_abs(double x, int k) {
    const uint64_t bits = std::bit_cast<uint64_t>(x) & 0x7FFFFFFFFFFFFFFFu;
    return std::bit_cast<double>(bits - (static_cast<uint64_t>(k) << 52));
}

}  // namespace peq::crmath
