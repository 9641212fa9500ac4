// The ARMv6 block kernels: the same interface and the same bits as the C
// reference kernels (biquad_block16_c, biquad_block32_c), built for 32-bit
// ARM targets of ARMv6 or later in ARM state (the loops use post-indexed
// register strides, which Thumb lacks).
#pragma once

#include <cstdint>

#include "peq/peq_internal.h"

#if defined(__arm__) && defined(__ARM_ARCH) && __ARM_ARCH >= 6 && !defined(__thumb__)
#define PEQ_ARMV6_KERNELS 1
#else
#define PEQ_ARMV6_KERNELS 0
#endif

namespace peq::signal {

void biquad_block16_armv6(const int16_t *in, int16_t *out, const peq_coef *coef, peq_state *state,
                          int32_t stride, int32_t count);
void biquad_block32_armv6(const int32_t *in, int32_t *out, const peq_coef *coef, peq_state *state,
                          int32_t stride, int32_t count);

}  // namespace peq::signal
