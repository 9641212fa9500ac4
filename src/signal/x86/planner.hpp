// The planner: one pass of a group's channels and bands as lane words for an
// engine (lane_plan.hpp), and the histories back after it. Built for any
// x86-64.
#pragma once

#include <cstdint>

#include "signal/x86/channel_groups.hpp"
#include "signal/x86/lane_plan.hpp"

namespace peq::signal::simd {

// Fills one pass of the plan. Slot q runs bands done[q] .. done[q] + taken
// of its channel; positions past its band count only pass samples on.
// `band_limit` caps the positions (1 for a zero-phase pass). Returns false
// when no band is left.
bool plan_pass(const Group &g, const int32_t done[], EngineShape shape, int32_t band_limit,
               bool narrow, const StateArray &states, PassLanes &plan);

// Writes the histories of the pass's filtering lanes back and advances done[].
void finish_pass(const Group &g, int32_t done[], int32_t lanes, const PassLanes &plan,
                 StateArray &states);

}  // namespace peq::signal::simd
