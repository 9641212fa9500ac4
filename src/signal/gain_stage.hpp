// The master gain stage's arithmetic: the gain word of a frame and one
// sample scaled by it, and the samples of a frame.
#pragma once

#include <cstddef>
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

// The samples of the frame, every channel's: the stage moves them all,
// whatever channel_mask says. 0 or less when the frame holds none; the
// record's two int32 fields are multiplied in 64 bits.
inline std::ptrdiff_t frame_samples(const peq_ctrl &c) {
    return static_cast<std::ptrdiff_t>(static_cast<int64_t>(c.frame_len) * c.channel_count);
}

}  // namespace peq::signal
