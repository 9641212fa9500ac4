// Entering zero-phase mode halves the gain of every loaded band, an
// arithmetic shift, because the block is filtered twice, forward and back.
// The peq tool predicts a scene's zero-phase response with it too.
#pragma once

#include <cstdint>

#include "peq_predict/fixed_point.hpp"

namespace peq::control {

constexpr int32_t zero_phase_entry_gain(int32_t gain) {
    return fx::asr32(gain, 1);
}

}  // namespace peq::control
