// The stages of one frame in their fixed order, over a choice of signal
// paths: parametric_eq and peq_ppp_frame run the paths chosen at load, and
// the fuzzer runs the C reference paths through the same order beside them.
#pragma once

#include <cstdint>

#include "interface/frame_limits.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "signal/dispatch.hpp"
#include "signal/reference_paths.hpp"

namespace peq::interface {

// The paths the entry points take: those the dispatch chose at load.
struct ChosenPaths {
    static void volume_scale(peq_instance *inst) { signal::peq_volume_scale(inst); }
    static void window_split(peq_instance *inst) { signal::peq_window_split(inst); }
    static void zero_phase(peq_instance *inst) { zero_phase_peq(inst); }
    static void cascade(peq_instance *inst) { peq_biquad(inst); }
};

// The C reference of every stage.
struct ReferencePaths {
    static void volume_scale(peq_instance *inst) { signal::volume_scale_reference(inst); }
    static void window_split(peq_instance *inst) { signal::window_split_reference(inst); }
    static void zero_phase(peq_instance *inst) { signal::zero_phase_reference(inst); }
    static void cascade(peq_instance *inst) { signal::cascade_reference(inst); }
};

template <typename Paths>
int32_t run_frame(peq_instance *inst, const peq_frame_params *params, peq_frame_info *info) {
    peq_init(inst, params);
    peq_coef_generate(inst);
    Paths::volume_scale(inst);  // the only stage that reads in_buf
    // The split runs on bypass frames too, so the history always holds the
    // previous frame.
    if (inst->ctrl.zero_phase != 0) Paths::window_split(inst);
    if (inst->ctrl.coef_changed != 0) {
        peq_addvolumeconst(inst);
    } else if (inst->ctrl.zero_phase != 0) {
        Paths::zero_phase(inst);
    } else {
        Paths::cascade(inst);
    }
    peq_update_info(inst, info);
    return 0;
}

// peq_ppp_frame: the checks of the entry point, then the frame. A frame that
// fails a check changes nothing.
template <typename Paths>
int32_t checked_frame(peq_ppp_desc *desc, const peq_frame_params *params, peq_frame_info *info) {
    if (desc == nullptr || params == nullptr || info == nullptr) return PEQ_ERR_BAD_FRAME;
    if (desc->instance == nullptr) return PEQ_ERR_BAD_FRAME;
    if (!frame_within_limits(*params)) return PEQ_ERR_BAD_FRAME;
    return run_frame<Paths>(static_cast<peq_instance *>(desc->instance), params, info);
}

}  // namespace peq::interface
