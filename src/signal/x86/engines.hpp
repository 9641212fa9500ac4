// The instruction-set engines as the frame paths see them: the shape, a pass
// over a block of rows, and the whole vectors of the gain stage and the
// window split. Plain data, so that files built for any x86-64 hold and call
// them; each engine is defined in the file built for its instruction set
// (lanes_avx512.cpp, lanes_avx2.cpp, lanes_sse41.cpp) and runs only on CPUs
// that have it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "signal/x86/lane_plan.hpp"
#include "signal/x86/window_engines.hpp"

namespace peq::signal::simd {

// Eight slots' columns (each channel's rows one after another, forward) and
// a tile of eight words a row, moved by an engine's own instructions, whole
// groups of eight rows from the start; each returns how many rows that was
// (tile_transport.hpp moves the rest).
struct ColumnMoves {
    int32_t (*in16)(int32_t *tile, const int16_t *const columns[8], int32_t rows);
    int32_t (*in32)(int32_t *tile, const int32_t *const columns[8], int32_t rows);
    int32_t (*out16)(const int32_t *tile, int16_t *const columns[8], int32_t rows);
    int32_t (*out32)(const int32_t *tile, int32_t *const columns[8], int32_t rows);
};
extern const ColumnMoves kAvx512Columns;  // columns_avx512.cpp

struct Engine {
    EngineShape shape;
    // One pass over a block; reads the plan's coefficients and histories and
    // writes the histories back. `rows` is at least kMinRows.
    void (*run_pass)(PassLanes &plan, const RowBlock &block);
    // The gain stage's whole vectors from the start of the frame; returns how
    // many samples that was (the caller scales the rest).
    std::ptrdiff_t (*scale16)(const int16_t *in, int16_t *out, int16_t gain, std::ptrdiff_t total);
    std::ptrdiff_t (*scale32)(const int32_t *in, int32_t *out, int16_t gain, std::ptrdiff_t total);
    // The window split's whole vectors of a run (window_engines.hpp), or
    // none for an engine without a vector window split.
    std::ptrdiff_t (*split16)(const SplitRun<int16_t> &run);
    std::ptrdiff_t (*split32)(const SplitRun<int32_t> &run);
    // The tile transport's columns of eight slots, or none: the baseline
    // transposes serve.
    const ColumnMoves *columns = nullptr;
};

extern const Engine kAvx512Engine;
extern const Engine kAvx2Engine;
extern const Engine kSse41Engine;
extern const Engine kSimd128Engine;  // WebAssembly builds (src/signal/wasm/lanes_simd128.cpp)

}  // namespace peq::signal::simd
