// The record's master gain as the gain stage takes it: clamped to the
// library's range, then lowered by the fixed headroom into the range of the
// gain table. The settings reader predicts the applied level with it too.
#pragma once

#include <algorithm>
#include <cstdint>

#include "peq/peq_limits.h"

namespace peq::control {

constexpr int32_t clamped_master_gain(int32_t gain) {
    return std::clamp(gain, int32_t{PEQ_MASTER_GAIN_MIN}, int32_t{PEQ_MASTER_GAIN_MAX}) -
           PEQ_MASTER_GAIN_HEADROOM;
}
static_assert(clamped_master_gain(-141) == -200 && clamped_master_gain(-139) == -199);
static_assert(clamped_master_gain(0) == -60 && clamped_master_gain(11) == -50);

}  // namespace peq::control
