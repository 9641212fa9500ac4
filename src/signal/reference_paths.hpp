// The C reference of every signal stage that has faster forms giving the
// same bits. The dispatch (dispatch.hpp) runs a stage's reference where the
// chosen path has no form of the stage or its form does not take the case;
// tests, benchmarks and the fuzzer run these beside the chosen paths.
#pragma once

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace peq::signal {

// The master gain stage: the frame from in_buf to out_buf, scaled.
void volume_scale_reference(peq_instance *inst);
// The zero-phase window split: the windowed block from the previous and the
// current frame, and the current frame kept as the new history.
void window_split_reference(peq_instance *inst);
// One kernel call per enabled channel and band.
void cascade_reference(peq_instance *inst);
void zero_phase_reference(peq_instance *inst);

}  // namespace peq::signal
