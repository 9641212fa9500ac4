// The master gain stage's arithmetic: the gain word of a frame and one
// sample scaled by it.
#pragma once

#include <cstdint>

#include "peq_predict/fixed_point.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace peq::signal {

// One sample through the gain: the exact product floored by an arithmetic
// shift by 11, kept in the sample width.
inline int16_t gain_scaled(int16_t x, int16_t gain) {
    return fx::low16(fx::asr32(fx::mul16(x, gain), 11));
}
inline int32_t gain_scaled(int32_t x, int16_t gain) {
    return fx::low32(fx::asr64(fx::mul_wide(x, gain), 11));
}

// The gain word of the frame: entry 40 + master_gain_db / 5 of the table.
inline int16_t frame_gain(const peq_ctrl &c) {
    return c.gain_table[40 + c.master_gain_db / 5];
}

}  // namespace peq::signal
