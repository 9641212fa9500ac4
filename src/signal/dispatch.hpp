// The dispatch: for every signal stage, the path chosen once when the
// library is loaded (the best this CPU runs, or the one PEQ_ISA names), and
// a way to run any compiled-in path by name for tests, benchmarks and the
// fuzzer. Not exported.
#pragma once

#include <span>

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "signal/path_set.hpp"

namespace peq::signal {

// The entry of each stage: the path chosen at load. peq_biquad and
// zero_phase_peq, the exported ones, are declared in peq_internal.h.
void peq_volume_scale(peq_instance *inst);
void peq_window_split(peq_instance *inst);

// Every path set this build has, best first; the last is the C reference,
// which has no forms and runs everywhere.
std::span<const PathSet *const> path_sets();
const PathSet &reference_paths();
// The path set the entry points take, chosen when the library was loaded;
// it never changes afterwards.
const PathSet &chosen_paths();

enum class Stage { volume_scale, window_split, zero_phase, cascade };

// Runs one stage on the given path set: its form of the stage, or the
// reference where it has none or the form does not take the case. Returns
// whether the optimised form ran. `paths` must run here. In check mode the
// form's result is compared with the reference's (checked_stage.hpp).
bool run_stage(const PathSet &paths, Stage stage, peq_instance *inst);

// Whether this is a check-mode build (PEQ_CHECK_ASM).
bool checks_every_call();

}  // namespace peq::signal
