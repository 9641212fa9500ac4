// Block kernels: one second-order section over a strided block of samples.
// Not exported; the filter stages' loops (filter_loops.hpp) call them.
//
// biquad_block16_c and biquad_block32_c are the C reference. A faster pair
// (an optimised path's own) must give their bits for every input.
#pragma once

#include <cstdint>

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace peq::signal {

void biquad_block16_c(const int16_t *in, int16_t *out, const peq_coef *coef, peq_state *state,
                      int32_t stride, int32_t count);
void biquad_block32_c(const int32_t *in, int32_t *out, const peq_coef *coef, peq_state *state,
                      int32_t stride, int32_t count);

// A block kernel of either width, and a pair of them.
template <typename Sample>
using BlockKernel = void (*)(const Sample *in, Sample *out, const peq_coef *coef, peq_state *state,
                             int32_t stride, int32_t count);

struct BlockKernels {
    BlockKernel<int16_t> narrow;
    BlockKernel<int32_t> wide;
};

inline constexpr BlockKernels kReferenceKernels{biquad_block16_c, biquad_block32_c};

}  // namespace peq::signal
