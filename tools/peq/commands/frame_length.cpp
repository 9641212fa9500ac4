#include "frame_length.hpp"

#include <string>

#include "errors.hpp"
#include "peq/peq_limits.h"

namespace peq_tool {

namespace {

void check_for_mode(int frame_len, bool zero_phase) {
    const std::string zero_phase_range = std::to_string(PEQ_MIN_ZERO_PHASE_FRAME) + " to " +
                                         std::to_string(PEQ_MAX_ZERO_PHASE_FRAME);
    if (zero_phase &&
        (frame_len < PEQ_MIN_ZERO_PHASE_FRAME || frame_len > PEQ_MAX_ZERO_PHASE_FRAME))
        throw UsageError("frame length " + std::to_string(frame_len) +
                         " is out of range for zero-phase mode: the library takes " +
                         zero_phase_range + " samples per channel");
    if (frame_len < 1 || frame_len > max_frame_len)
        throw UsageError("frame length " + std::to_string(frame_len) +
                         " is out of range: accepted 1 to " + std::to_string(max_frame_len) +
                         " samples per channel (" + zero_phase_range + " in zero-phase mode)");
}

}  // namespace

void check_frame_length(int frame_len, const peq_settings::Settings &settings,
                        const Script *script) {
    check_for_mode(frame_len, settings.zero_phase);
    if (!script) return;
    // Each change leaves zero-phase mode as it sets it or as it was, so the
    // modes reached do not depend on when the changes fall.
    peq_settings::Settings s = settings;
    int rate = 0;
    for (const auto &e : script->events) {
        e.apply(s, rate);
        check_for_mode(frame_len, s.zero_phase);
    }
}

}  // namespace peq_tool
