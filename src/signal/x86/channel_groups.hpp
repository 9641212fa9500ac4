// Channel grouping: which channels of a frame share the lanes of one vector,
// and in which slots. Built for any x86-64.
#pragma once

#include <cstdint>

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "signal/x86/lane_plan.hpp"

namespace peq::signal::simd {

// The histories of one sample width.
using StateArray = peq_state[PEQ_MAX_CHANNELS][PEQ_MAX_BANDS];

// Channels that share the lanes of one vector. A slot is a chain of lanes;
// slot q filters channel[q] (-1: nothing, its lanes only pass samples on)
// through the bands[q] records of its group's row coef[q].
struct Group {
    int32_t slots = 0;  // used slots
    int32_t k = 0;      // slots per chain position
    int32_t channel[kMaxLanes];
    int32_t bands[kMaxLanes] = {};
    const peq_coef *coef[kMaxLanes] = {};
    bool direct = false;  // the engine works on the frame's own rows

    Group() {
        for (int32_t &ch : channel) ch = -1;
    }
};

// The bands a channel filters: its group's count, or none when its mask bit
// is clear.
int32_t bands_of(const peq_ctrl &c, int32_t ch);

// Channels first .. first + count - 1 of a frame in one group. Direct groups
// keep the frame's channel order, one slot per channel; the others pack the
// filtered channels into the fewest slots.
Group make_group(const peq_instance *inst, int32_t first, int32_t count, int32_t lanes,
                 bool direct_ok);

}  // namespace peq::signal::simd
