// Fast argument reduction of tan, sin and cos: |x| = k pi/2 + r with
// |r| <= pi/4 (1 + 2^-20), r as a double pair.
//
// Error: |r - (|x| - k pi/2)| <= 2^-104 |r| whenever the reduction reports
// ok, which it does for |x| < 2^31 and |r| >= 2^-50; other arguments go to
// the slow path. The designs stay far inside: their tan arguments are below
// 7e8 and their sin and cos arguments below 1.4e9 (a 32-bit fc over the
// smallest rate 1, times the program's pi or 2 pi, over 10).
//   k = 0 (|x| < pi/4): r = |x| exactly.
//   k = 1: r = ((|x| - p1) - p2) - p3 with pi/2 = p1 + p2 + p3 + O(2^-159);
//     |x| - p1 is exact (Sterbenz), the two-sum with p2 is exact, and the
//     last step rounds below 2^-106 |r| + 2^-159.
//   k >= 2: pi/2 = c1 + c2 + d1 + d2 + d3 + O(2^-200), c1 and c2 of 21
//     bits each, so k c1 and k c2 (k < 2^31) are exact and so are both
//     subtractions (the differences are multiples of min(ulp(x), 2^-41)
//     below 2^11 and 1 in magnitude); k d1 and k d2 are exact pairs
//     (Dekker), k d3 < 2^-116 rounds below 2^-169, the small terms are
//     gathered within 2^-166, and the final pair addition has relative
//     error 3u^2: in all |error| <= 2^-104.4 |r| + 2^-165.4.
#pragma once

#include <cstdint>

#include "design/crmath/constants.hpp"
#include "peq_predict/crmath/dd.hpp"

namespace peq::crmath::detail {

inline constexpr consts::PiPieces kPi = consts::pi_pieces();

struct Reduced {
    dd r;
    unsigned quadrant;  // k mod 4
    bool ok;
};

inline Reduced reduce_fast(double ax) {
    constexpr double kRMin = 0x1p-50;
    if (ax < kPi.pi_over_4) return {{ax, 0.0}, 0, true};
    if (ax < 3.0 * kPi.pi_over_4) {
        const dd s = two_sum(ax - kPi.p1, -kPi.p2);
        const dd r = fast_two_sum(s.hi, s.lo - kPi.p3);
        return {r, 1, (r.hi < 0 ? -r.hi : r.hi) >= kRMin};
    }
    if (!(ax < 0x1p31)) return {{0.0, 0.0}, 0, false};
    const double k = (ax * kPi.two_over_pi + 0x1.8p52) - 0x1.8p52;
    const double t1 = ax - k * kPi.c1;
    const double t2 = t1 - k * kPi.c2;
    const dd a1 = two_prod(k, kPi.d1), a2 = two_prod(k, kPi.d2);
    const dd h = two_sum(t2, -a1.hi);
    const dd m = two_sum(a1.lo, a2.hi);
    const dd small = two_sum(m.hi, m.lo + (a2.lo + k * kPi.d3));
    const dd r = dd_add(h, dd_neg(small));
    const auto quadrant = static_cast<unsigned>(static_cast<int64_t>(k) & 3);
    return {r, quadrant, (r.hi < 0 ? -r.hi : r.hi) >= kRMin};
}

// |r| = a_j + t with a_j = j / 256 and |t| <= 1/512 (plus rounding): j is
// the nearest integer to 256 |r.hi| (by the rounding constant 1.5 * 2^52),
// and t.hi = |r.hi| - a_j is exact by Sterbenz's lemma for j >= 1.
struct TableArg {
    int j;
    dd t;
};

inline TableArg table_arg(double ah, double al) {
    const double jd = (ah * 256.0 + 0x1.8p52) - 0x1.8p52;
    return {static_cast<int>(jd), {ah - jd * 0x1p-8, al}};
}

}  // namespace peq::crmath::detail
