// The dispatch: one place that chooses, for every signal stage, between the
// C reference and the optimised paths this build has (the x86-64 vector
// paths, the ARMv6 kernels, WebAssembly's vector paths), once when the
// library is loaded.
//
// The choice is the first path set in the table, best first, that the CPU
// runs, or, when the environment variable PEQ_ISA names one (`reference`,
// `sse4.1`, `avx2`, `avx512`, `armv6`, `wasm-simd128`), the first from that
// one on that the CPU runs: a set the CPU lacks gives the best it has below
// the request, and any other value is ignored. Every path gives the same
// bits; PEQ_ISA is there to compare them and to fuzz each. A path set without
// a form of a stage, or whose form does not take the case, leaves that stage
// to the reference.
//
// The chosen set is the library's only mutable global. It is written once,
// by its initialiser, while the program or library is loaded, and only read
// afterwards. Dynamic initialisation of a namespace-scope object needs no
// guard variable, which a C program linking the static library could not
// resolve. A call from another initialiser that runs earlier finds it null,
// which is the reference, with the same results.
//
// In check mode (a build with PEQ_CHECK_ASM) every call of an optimised form
// goes through the one checking wrapper (checked_stage.hpp), which runs the
// form as a production build does and then the reference on copies, and
// compares.
#include "signal/dispatch.hpp"

#ifndef PEQ_CHECK_ASM
#define PEQ_CHECK_ASM 0
#endif

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "signal/arm/armv6_paths.hpp"
#include "signal/reference_paths.hpp"
#if PEQ_CHECK_ASM
#include "signal/checked_stage.hpp"
#endif
#if PEQ_X86_PATHS
#include "signal/x86/x86_paths.hpp"
#endif
#include "signal/wasm/wasm_paths.hpp"

namespace peq::signal {
namespace {

bool runs_everywhere() {
    return true;
}

constexpr PathSet kReference{"reference", runs_everywhere, nullptr, nullptr, nullptr, nullptr};

// Best first; the reference last.
constexpr const PathSet *kPathSets[] = {
#if PEQ_X86_PATHS
    &simd::kAvx512Paths,  &simd::kAvx2Paths, &simd::kSse41Paths,
#endif
#if PEQ_ARMV6_KERNELS
    &armv6::kArmv6Paths,
#endif
#if PEQ_WASM_PATHS
    &wasm::kSimd128Paths,
#endif
    &kReference,
};

const PathSet *choose_at_load() {
    const char *forced = std::getenv("PEQ_ISA");
    std::size_t from = 0;
    for (std::size_t i = 0; forced != nullptr && i < std::size(kPathSets); ++i)
        if (std::strcmp(forced, kPathSets[i]->name) == 0) from = i;
    for (std::size_t i = from; i < std::size(kPathSets); ++i)
        if (kPathSets[i]->runs_here()) return kPathSets[i];
    return &kReference;
}

const PathSet *const chosen_at_load = choose_at_load();

// Each stage's form in a path set, and its reference.
struct StageEntry {
    const char *name;
    StageForm PathSet::*form;
    void (*reference)(peq_instance *inst);
};

// In the order of Stage.
constexpr StageEntry kStages[] = {
    {"gain stage", &PathSet::volume_scale, volume_scale_reference},
    {"window split", &PathSet::window_split, window_split_reference},
    {"zero-phase filter", &PathSet::zero_phase, zero_phase_reference},
    {"cascade", &PathSet::cascade, cascade_reference},
};

}  // namespace

std::span<const PathSet *const> path_sets() {
    return kPathSets;
}

const PathSet &reference_paths() {
    return kReference;
}

const PathSet &chosen_paths() {
    return chosen_at_load != nullptr ? *chosen_at_load : kReference;
}

bool checks_every_call() {
    return PEQ_CHECK_ASM != 0;
}

bool run_stage(const PathSet &paths, Stage stage, peq_instance *inst) {
    const StageEntry &s = kStages[static_cast<int>(stage)];
    const StageForm form = paths.*s.form;
#if PEQ_CHECK_ASM
    if (form != nullptr) return run_checked(paths.name, s.name, form, s.reference, inst);
#else
    if (form != nullptr && form(inst)) return true;
#endif
    s.reference(inst);
    return false;
}

void peq_volume_scale(peq_instance *inst) {
    run_stage(chosen_paths(), Stage::volume_scale, inst);
}

void peq_window_split(peq_instance *inst) {
    run_stage(chosen_paths(), Stage::window_split, inst);
}

}  // namespace peq::signal

extern "C" void peq_biquad(peq_instance *inst) {
    peq::signal::run_stage(peq::signal::chosen_paths(), peq::signal::Stage::cascade, inst);
}

extern "C" void zero_phase_peq(peq_instance *inst) {
    peq::signal::run_stage(peq::signal::chosen_paths(), peq::signal::Stage::zero_phase, inst);
}
