// Block kernels: one second-order section over a strided block of samples.
// Not exported; the cascade and the zero-phase passes call them.
//
// biquad_block16_c and biquad_block32_c are the C reference. biquad_block16
// and biquad_block32 are the versions the callers use: the ARMv6 assembly
// kernels on ARM builds (signal/arm/), the reference elsewhere. Every version
// gives the reference's bits for every input; with PEQ_CHECK_ASM every call
// of an assembly kernel is repeated through the reference and a difference
// stops the program.
#pragma once

#include <cstdint>

#include "peq/peq_internal.h"

namespace peq::signal {

void biquad_block16_c(const int16_t *in, int16_t *out, const peq_coef *coef, peq_state *state,
                      int32_t stride, int32_t count);
void biquad_block32_c(const int32_t *in, int32_t *out, const peq_coef *coef, peq_state *state,
                      int32_t stride, int32_t count);

void biquad_block16(const int16_t *in, int16_t *out, const peq_coef *coef, peq_state *state,
                    int32_t stride, int32_t count);
void biquad_block32(const int32_t *in, int32_t *out, const peq_coef *coef, peq_state *state,
                    int32_t stride, int32_t count);

}  // namespace peq::signal
