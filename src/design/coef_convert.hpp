// Conversion of designed double coefficients into fixed-point words.
//
// Both conversions add 0.5 and truncate toward zero, so they are not
// symmetric about zero: 0.25 gives 536870912 but -0.25 gives -536870911.
// Rounding to nearest instead would move most negative words by one unit.
#pragma once

#include <cmath>
#include <cstdint>

#include "common/fixed_point.hpp"

namespace peq::design {

// Truncate toward zero into int32, saturating at both ends (infinities
// included); NaN gives 0.
inline int32_t trunc_sat32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Q31 word of a quotient: scale by 2^31 (exact), add one half, truncate with
// saturation.
inline int32_t q31_from_double(double quotient) {
    return trunc_sat32(std::scalbn(quotient, 31) + 0.5);
}

// Q15 word of a crossover quotient: as the Q31 conversion at 2^15, then only
// the low 16 bits remain, sign-extended. A value of 32768 or more therefore
// wraps instead of saturating.
inline int32_t q15_from_double_wrap16(double quotient) {
    return fx::low16(trunc_sat32(std::scalbn(quotient, 15) + 0.5));
}

}  // namespace peq::design
