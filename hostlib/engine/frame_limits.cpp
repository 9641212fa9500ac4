/*
 * Refuses a frame length outside the range of its mode with a UsageError that names the accepted
 * range.
 */
#include "frame_limits.hpp"

#include <string>

#include "errors.hpp"
#include "peq/peq_limits.h"

namespace peq_tool {

void check_frame_length(int frame_len, bool zero_phase) {
    const std::string zero_phase_range = std::to_string(PEQ_MIN_ZERO_PHASE_FRAME) + " to " +
                                         std::to_string(PEQ_MAX_ZERO_PHASE_FRAME);
    // Tested before the general range, so a bad zero-phase length is answered with that mode's own
    // limits.
    if (zero_phase &&
        (frame_len < PEQ_MIN_ZERO_PHASE_FRAME || frame_len > PEQ_MAX_ZERO_PHASE_FRAME))
        throw UsageError("frame length " + std::to_string(frame_len) +
                         " is out of range for zero-phase mode: the library takes " +
                         zero_phase_range + " samples per channel");
    // Both ends are accepted: in real time 1 and 65536 pass, 0 and 65537 throw.
    if (frame_len < 1 || frame_len > max_frame_len)
        throw UsageError("frame length " + std::to_string(frame_len) +
                         " is out of range: accepted 1 to " + std::to_string(max_frame_len) +
                         " samples per channel (" + zero_phase_range + " in zero-phase mode)");
}

}  // namespace peq_tool
