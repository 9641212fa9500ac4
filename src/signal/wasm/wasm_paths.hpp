// The WebAssembly path set the dispatch chooses from (dispatch.cpp), where
// the build targets WebAssembly with its 128-bit SIMD (PEQ_WASM_PATHS).
#pragma once

#include "signal/path_set.hpp"

namespace peq::signal::wasm {

#if PEQ_WASM_PATHS
extern const PathSet kSimd128Paths;
#endif

}  // namespace peq::signal::wasm
