// The engines' ring of the last steps of a pass, and the read-back of every
// section's final history from it. Included only by the per-ISA files
// (internal linkage, like the engine).
#pragma once

#include <cstdint>

#include "signal/x86/lane_plan.hpp"

namespace peq::signal::simd {
namespace {

// Inputs x and outputs y of the last steps of a pass: entry e holds the
// step at which a lane of position p had taken e - 1 - p samples past the
// block's last row, for every stage s and lane i (x[e][s][i]).
template <int W, int S>
struct Ring {
    static constexpr int kEntries = kMaxDepth + 1;
    alignas(32) int32_t x[kEntries][S][W];
    alignas(32) int32_t y[kEntries][S][W];
};

// The byte indices of a 16-byte shuffle that moves the 32-bit lanes first ..
// first + 3 (mod 4) to lanes 0 .. 3: the tail's extract on four-lane engines.
inline void lane_rotation_bytes(int first, int32_t c[4]) {
    for (int i = 0; i < 4; ++i) {
        const int32_t b = 4 * ((first + i) & 3);
        c[i] = b | (b + 1) << 8 | (b + 2) << 16 | (b + 3) << 24;
    }
}

// A history word as the record keeps it: a half value doubled back.
constexpr int32_t whole(int32_t v, bool halved) {
    return halved ? static_cast<int32_t>(static_cast<uint32_t>(v) * 2) : v;
}

// Writes the final history of every section lane of the plan from the ring:
// a lane at position p took its last sample at step rows - 1 + p. Half: the
// engine kept the outputs at half their value, and the inputs of every
// stage but the first (of every stage with HalfFirst); they are doubled
// back.
template <int W, int S, bool Half, bool HalfFirst>
inline __attribute__((always_inline)) void read_back_histories(PassLanes &plan,
                                                               const Ring<W, S> &ring) {
    for (int s = 0; s < S; ++s) {
        StageLanes &L = plan.st[s];
        const bool half_input = Half && (s > 0 || HalfFirst);
        for (int i = 0; i < W; ++i) {
            if (L.pass[i] != 0) continue;
            const int e = L.pos[i] + 1;
            L.x1[i] = whole(ring.x[e][s][i], half_input);
            L.x2[i] = whole(ring.x[e - 1][s][i], half_input);
            L.y1[i] = whole(ring.y[e][s][i], Half);
            L.y2[i] = whole(ring.y[e - 1][s][i], Half);
        }
    }
}

}  // namespace
}  // namespace peq::signal::simd
