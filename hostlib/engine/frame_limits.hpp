// The frame lengths the programs run: the peq tool checks them on its
// command line, the Python module when an equalizer is made.
#pragma once

namespace peq_tool {

// The longest real-time frame run, samples per channel.
inline constexpr int max_frame_len = 65536;

// 1 to max_frame_len in real time, PEQ_MIN_ZERO_PHASE_FRAME to
// PEQ_MAX_ZERO_PHASE_FRAME in zero-phase mode. Throws UsageError naming the
// range.
void check_frame_length(int frame_len, bool zero_phase);

}  // namespace peq_tool
