// The x86-64 frame paths over an instruction-set engine: each is a stage
// form (path_set.hpp), returning false for a case it does not take.
#pragma once

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "signal/x86/engines.hpp"

namespace peq::signal::simd {

bool cascade_path(const Engine &e, peq_instance *inst);     // cascade_path.cpp
bool zero_phase_path(const Engine &e, peq_instance *inst);  // zero_phase_path.cpp
bool gain_path(const Engine &e, peq_instance *inst);        // gain_path.cpp
// An engine with a window split of its own.
bool window_path(const Engine &e, peq_instance *inst);  // window_path.cpp

}  // namespace peq::signal::simd
