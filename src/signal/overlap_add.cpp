// TODO: not built yet.
#include "peq/peq_internal.h"
extern "C" void overlap_add(int16_t *, int16_t *, int16_t *, int32_t, int32_t) {}
extern "C" void overlap_add2(int32_t *, int32_t *, int32_t *, int32_t, int32_t) {}
