// Check mode (PEQ_CHECK_ASM): an optimised kernel call is repeated through
// the C reference on the same input and state, and any difference in an
// output sample or in the final state stops the program.
//
// Nothing is allocated: the block is checked in chunks whose inputs and
// reference outputs fit arrays on the stack. The kernels are causal and carry
// everything in the state record, so running the optimised kernel chunk by
// chunk gives the block's result; blocks up to the chunk size (every frame and
// every zero-phase block of the usual sizes) are passed on whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "peq/peq_internal.h"

namespace peq::signal {

inline bool same_state(const peq_state &a, const peq_state &b) {
    return a.x1 == b.x1 && a.y2 == b.y2 && a.x2 == b.x2 && a.y1 == b.y1;
}

template <typename Sample, typename Kernel>
void run_checked(Kernel fast, Kernel reference, const Sample *in, Sample *out, const peq_coef *coef,
                 peq_state *state, int32_t stride, int32_t count) {
    if (count <= 0) {
        const peq_state before = *state;
        fast(in, out, coef, state, stride, count);
        if (!same_state(before, *state)) __builtin_trap();
        return;
    }
    constexpr int32_t kChunk = 1024;
    Sample input[kChunk];
    Sample expect[kChunk];
    for (int32_t done = 0; done < count;) {
        const int32_t n = count - done < kChunk ? count - done : kChunk;
        const std::ptrdiff_t start = static_cast<std::ptrdiff_t>(done) * stride;
        // Read the inputs first: in place, the kernel overwrites them.
        for (int32_t k = 0; k < n; ++k)
            input[k] = in[start + static_cast<std::ptrdiff_t>(k) * stride];
        peq_state expect_state = *state;
        reference(input, expect, coef, &expect_state, 1, n);
        fast(in + start, out + start, coef, state, stride, n);
        for (int32_t k = 0; k < n; ++k) {
            if (out[start + static_cast<std::ptrdiff_t>(k) * stride] != expect[k]) __builtin_trap();
        }
        if (!same_state(expect_state, *state)) __builtin_trap();
        done += n;
    }
}

}  // namespace peq::signal
