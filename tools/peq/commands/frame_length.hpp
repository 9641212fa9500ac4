// The frame lengths the tool takes, checked once on the command line for the
// settings and every change of their script, before any file is opened.
#pragma once

#include "peq_settings/settings.hpp"
#include "script.hpp"

namespace peq_tool {

// The longest real-time frame the tool runs, samples per channel.
inline constexpr int max_frame_len = 65536;

// Frame lengths the tool takes: 1 to max_frame_len in real time,
// PEQ_MIN_ZERO_PHASE_FRAME to PEQ_MAX_ZERO_PHASE_FRAME in zero-phase mode,
// for the settings and for those after each of the script's changes.
// Throws UsageError naming the range.
void check_frame_length(int frame_len, const peq_settings::Settings &settings,
                        const Script *script = nullptr);

}  // namespace peq_tool
