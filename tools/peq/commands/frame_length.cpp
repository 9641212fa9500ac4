#include "frame_length.hpp"

namespace peq_tool {

void check_frame_length(int frame_len, const peq_settings::Settings &settings,
                        const Script *script) {
    check_frame_length(frame_len, settings.zero_phase);
    if (!script) return;
    // Each change leaves zero-phase mode as it sets it or as it was, so the
    // modes reached do not depend on when the changes fall.
    peq_settings::Settings s = settings;
    int rate = 0;
    for (const auto &e : script->events) {
        e.apply(s, rate);
        check_frame_length(frame_len, s.zero_phase);
    }
}

}  // namespace peq_tool
