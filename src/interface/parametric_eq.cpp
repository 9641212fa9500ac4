// The frame driver: the stages of one frame in their fixed order.
#include "peq/peq_internal.h"
#include "signal/gain_stage.hpp"
#include "signal/zero_phase.hpp"

extern "C" int32_t parametric_eq(peq_instance *inst, const peq_frame_params *params,
                                 peq_frame_info *info) {
    peq_init(inst, params);
    peq_coef_generate(inst);
    peq::signal::peq_volume_scale(inst);  // the only stage that reads in_buf
    // The split runs on bypass frames too, so the history always holds the
    // previous frame.
    if (inst->ctrl.zero_phase != 0) peq::signal::peq_window_split(inst);
    if (inst->ctrl.coef_changed != 0) {
        peq_addvolumeconst(inst);
    } else if (inst->ctrl.zero_phase != 0) {
        zero_phase_peq(inst);
    } else {
        peq_biquad(inst);
    }
    peq_update_info(inst, info);
    return 0;
}
