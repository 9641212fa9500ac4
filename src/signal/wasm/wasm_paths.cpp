// The WebAssembly path set: the vector frame paths of src/signal/x86/ over
// the four-lane engine of lanes_simd128.cpp, built for WebAssembly's 128-bit
// SIMD. A module
// built with it holds SIMD instructions throughout, so a runtime without
// them refuses the whole module when it compiles it; where it loads, the
// set runs.
#include "signal/wasm/wasm_paths.hpp"

#include "signal/x86/engines.hpp"
#include "signal/x86/stage_forms.hpp"

namespace peq::signal::wasm {
namespace {

bool simd128_runs_here() {
    return true;
}

}  // namespace

// No window split of its own, as the engine has none.
const PathSet kSimd128Paths{"wasm-simd128",
                            simd128_runs_here,
                            simd::volume_scale<simd::kSimd128Engine>,
                            nullptr,
                            simd::zero_phase<simd::kSimd128Engine>,
                            simd::cascade<simd::kSimd128Engine>};

}  // namespace peq::signal::wasm
