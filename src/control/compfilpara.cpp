// Band equality for change detection: all four fields.
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

extern "C" int32_t compfilpara(peq_band a, peq_band b) {
    return (a.fc == b.fc && a.gain == b.gain && a.q == b.q && a.type == b.type) ? 1 : 0;
}
