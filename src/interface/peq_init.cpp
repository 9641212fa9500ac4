// First-frame set-up and the parameter intake of every frame.
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

extern "C" int32_t peq_init(peq_instance *inst, const peq_frame_params *params) {
    peq_ctrl &c = inst->ctrl;
    const bool first_frame = c.init_marker != PEQ_INIT_MARKER;
    if (first_frame) reset(inst);

    const int32_t zero_phase_before = c.zero_phase;
    const int32_t frame_len_before = c.frame_len;
    updadte(inst, params);

    // The window must match the frame length whenever the zero-phase path
    // runs, so it is built not only on the first frame but also when a later
    // frame switches the mode on or changes the length within it; otherwise
    // every enabled channel would go silent.
    if (c.zero_phase != 0 &&
        (first_frame || zero_phase_before == 0 || c.frame_len != frame_len_before)) {
        hanning_window_generate(inst);
    }
    if (first_frame) c.init_marker = PEQ_INIT_MARKER;
    return 0;
}
