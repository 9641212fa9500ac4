// The zero-phase window split's arithmetic: one sample weighted by a window
// word.
#pragma once

#include <cstdint>

#include "peq_predict/fixed_point.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace peq::signal {

// One sample weighted by a window word: floored by arithmetic shifts,
// (x w) >> 15 in 32 bits for 16-bit samples; for 32-bit samples the 48-bit
// product shifted by 16 and doubled.
inline int16_t window_weighted(int16_t x, int16_t w) {
    return fx::low16(fx::asr32(fx::mul16(x, w), 15));
}
inline int32_t window_weighted(int32_t x, int16_t w) {
    return fx::low32(fx::asr64(fx::mul_wide(x, w), 16) * 2);
}

}  // namespace peq::signal
