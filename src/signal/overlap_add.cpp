// The exported overlap-add operations (the rule: overlap_add.hpp).
#include "signal/overlap_add.hpp"

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

extern "C" void overlap_add(int16_t *work, int16_t *overlap, int16_t *out, int32_t stride,
                            int32_t count) {
    peq::signal::add_halves(work, overlap, out, stride, count);
}

extern "C" void overlap_add2(int32_t *work, int32_t *overlap, int32_t *out, int32_t stride,
                             int32_t count) {
    peq::signal::add_halves(work, overlap, out, stride, count);
}
