// Block kernels: one second-order section over a strided block of samples.
// Not exported; the cascade and the zero-phase passes call them.
#pragma once

#include <cstdint>

#include "peq/peq_internal.h"

namespace peq::signal {

void biquad_block16(const int16_t *in, int16_t *out, const peq_coef *coef, peq_state *state,
                    int32_t stride, int32_t count);
void biquad_block32(const int32_t *in, int32_t *out, const peq_coef *coef, peq_state *state,
                    int32_t stride, int32_t count);

}  // namespace peq::signal
