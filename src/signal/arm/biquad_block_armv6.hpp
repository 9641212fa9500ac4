// The ARMv6 block kernels: the same interface and the same bits as the C
// reference kernels (biquad_block16_c, biquad_block32_c), where the build
// has them (PEQ_ARMV6_KERNELS, armv6_target.h).
#pragma once

#include <cstdint>

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "signal/arm/armv6_target.h"

namespace peq::signal {

void biquad_block16_armv6(const int16_t *in, int16_t *out, const peq_coef *coef, peq_state *state,
                          int32_t stride, int32_t count);
void biquad_block32_armv6(const int32_t *in, int32_t *out, const peq_coef *coef, peq_state *state,
                          int32_t stride, int32_t count);

// The sections coefs[0 .. bands - 1] with their histories states[0 ..
// bands - 1], one after the other, over a word-aligned 16-bit block in
// place with stride 1: the same bits as biquad_block16_armv6 band by band,
// without its choice of layout per call.
void biquad_bands16_armv6(int16_t *x, const peq_coef *coefs, peq_state *states, int32_t bands,
                          int32_t count);

}  // namespace peq::signal
