// The frame paths over one engine as the stage forms of a path set
// (path_set.hpp), for the files that list the path sets (x86_paths.cpp,
// wasm_paths.cpp).
#pragma once

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "signal/x86/engines.hpp"
#include "signal/x86/frame_paths.hpp"

namespace peq::signal::simd {
namespace {

template <const Engine &E>
bool volume_scale(peq_instance *inst) {
    return gain_path(E, inst);
}
template <const Engine &E>
bool window_split(peq_instance *inst) {
    return window_path(E, inst);
}
template <const Engine &E>
bool zero_phase(peq_instance *inst) {
    return zero_phase_path(E, inst);
}
template <const Engine &E>
bool cascade(peq_instance *inst) {
    return cascade_path(E, inst);
}

}  // namespace
}  // namespace peq::signal::simd
