// The lane plan: what the vector cascade hands to an instruction-set engine
// for one pass over a block of rows. Plain data only, so that the planner
// (built for any x86-64) and the engines (built for AVX2 or SSE4.1) share it
// without sharing code.
//
// A vector of W lanes runs W sections side by side, one sample step each. A
// pass chains S vectors ("stages") into W x S lanes, and K "slots", each a
// chain of D sections (positions). Position p of slot q is lane
// q + K (p / S) of stage p % S: it takes as its input the output that
// position p - 1 produced one step earlier (the same lane of the stage below,
// or for stage 0 the last stage's lanes moved up by K), and position 0 takes
// the head input, row t of the block. Position p thus works on sample t - p
// while position 0 works on sample t, and the tail, position D - 1, hands
// out sample t - D + 1. With K = W a slot is a channel and a stage a band
// (channels across lanes); with K < W the bands of one channel also spread
// across lanes in a wavefront. Every section is causal with its own history,
// so this order gives the same samples as running the bands one after
// another over the whole block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace peq::signal::simd {

// The engines' shapes: 32-bit lanes per vector, and the most vectors
// ("stages") one pass chains. More stages hide the recursion better, until
// the state no longer fits the registers. Every width and stage count of the
// engines, the planner and the frame paths comes from here.
struct EngineShape {
    int32_t lanes;   // W
    int32_t stages;  // S at most
};
// AVX-512: eight sections per 512-bit vector, one per 64-bit lane, so that
// a pass's coefficients and state fit its 32 registers.
inline constexpr EngineShape kAvx512Shape{8, 5};
inline constexpr EngineShape kAvx2Shape{8, 5};
inline constexpr EngineShape kSse41Shape{4, 3};
// WebAssembly's 128-bit SIMD (src/signal/wasm/): with channels across lanes
// five stages measured faster than three in Node (8 channels); a wavefront
// takes three at most either way.
inline constexpr EngineShape kSimd128Shape{4, 5};
// The widest engine's, which sizes the plan's and the tiles' arrays.
inline constexpr int kMaxLanes = 8;
inline constexpr int kMaxStages = 5;
static_assert(kAvx512Shape.lanes <= kMaxLanes && kAvx2Shape.lanes <= kMaxLanes &&
              kSse41Shape.lanes <= kMaxLanes && kSimd128Shape.lanes <= kMaxLanes);
static_assert(kAvx512Shape.stages <= kMaxStages && kAvx2Shape.stages <= kMaxStages &&
              kSse41Shape.stages <= kMaxStages && kSimd128Shape.stages <= kMaxStages);
// The deepest chain: at most the band count, at least W / K positions, then
// rounded up to a multiple of the stage count.
inline constexpr int kMaxDepth = 10 + kMaxStages - 1;
inline constexpr int32_t kChunkRows = 256;  // rows per block handed to an engine
// Every engine needs at least two rows: the final history of a lane is read
// back from its last two steps.
inline constexpr int32_t kMinRows = 2;

// Lane words of one stage. Coefficients are in the kernel's terms (Q31
// words); histories in its internal form (16-bit samples times 65536).
struct alignas(32) StageLanes {
    int32_t b0[kMaxLanes], b1[kMaxLanes], b2[kMaxLanes];
    int32_t a1[kMaxLanes], a2[kMaxLanes];  // neg_a1, neg_a2
    int32_t shift[kMaxLanes];              // 5 for scale 32, 2 otherwise
    int32_t pass[kMaxLanes];               // 0: a section; -1: hands its input on (by a select, or
                                           // for 16-bit samples an identity section); 1: idle
    int32_t pos[kMaxLanes];                // position in its chain
    // The history: the record's words before the block (zero for lanes that
    // are not sections), and after it.
    int32_t x1[kMaxLanes], y2[kMaxLanes], x2[kMaxLanes], y1[kMaxLanes];
};

struct PassLanes {
    int32_t k = 0;          // slots: lanes per chain position (1, 2, 4 or W)
    int32_t stages = 0;     // S
    int32_t depth = 0;      // D, chain positions; the tail is position D - 1
    bool narrow = false;    // 16-bit samples: a stage hands on only the upper half
    bool any_pass = false;  // some lane needs its input selected as its output
    // Channels across lanes or 16-bit samples, no lane selected, every
    // section's feedback words and (past the first stage, or in a wavefront)
    // input words within -2^30 .. 2^30 - 1, its output history and (likewise)
    // input history even: the engine may keep outputs at half their value
    // (see lane_engine.hpp).
    bool half = false;
    StageLanes st[kMaxStages];
};

// The rows an engine reads and writes. Rows are either the frame's own rows
// of W samples (K = W, interleaved: row t at first + t x row_step samples), or
// a tile of K int32 words per row in internal form. A tile has W - K spare
// words after its last row: a wavefront writes its tail output as whole
// vectors.
enum class RowKind { tile32, frame16, frame32 };

struct RowBlock {
    RowKind kind = RowKind::tile32;
    void *first = nullptr;
    std::ptrdiff_t row_step = 0;  // in samples (tile: K)
    int32_t rows = 0;
    // Frame rows only: rows from `turn` on walk back the other way, row
    // turn + i being row turn - 1 - i again (0: no turn). A zero-phase band
    // runs its backward pass and then its forward pass with one history, so
    // both are one block of rows that turns at the block's first sample.
    int32_t turn = 0;
};

}  // namespace peq::signal::simd
