// TODO: not built yet.
#include "peq/peq_internal.h"
#include "signal/biquad_block.hpp"
void peq::signal::biquad_block16(const int16_t *, int16_t *, const peq_coef *, peq_state *, int32_t, int32_t) {}
void peq::signal::biquad_block32(const int32_t *, int32_t *, const peq_coef *, peq_state *, int32_t, int32_t) {}
