// The zero-phase window split: builds the windowed block from the previous
// and the current frame and keeps the current frame as the new history.
#pragma once

#include <cstdint>

#include "common/fixed_point.hpp"
#include "peq/peq_internal.h"

namespace peq::signal {

void peq_window_split(peq_instance *inst);

// The C reference form, which the vector form equals to the bit.
void window_split_reference(peq_instance *inst);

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
