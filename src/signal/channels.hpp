// How the filter stages read a channel's enable bit and band group.
#pragma once

#include <cstdint>

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace peq::signal {

// Bit c of channel_mask enables filtering (and the bypass lowering) of channel c.
constexpr bool channel_enabled(const peq_ctrl &c, int32_t channel) {
    return ((c.channel_mask >> channel) & 1) != 0;
}

// Channel c uses band group (group_map >> 3c) & 7.
constexpr int32_t group_of(const peq_ctrl &c, int32_t channel) {
    return (c.group_map >> (3 * channel)) & 7;
}

}  // namespace peq::signal
