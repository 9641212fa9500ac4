// Designs one band by its type; any other type leaves the record as it was
// and returns the sampling rate unchanged.
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

extern "C" int32_t generate_coef(int32_t sample_rate, const peq_band *band, peq_coef *coef) {
    switch (band->type) {
        case PEQ_BAND_PEAK:
            return filterdesign_peak(sample_rate, band, coef);
        case PEQ_BAND_LOW_SHELF:
        case PEQ_BAND_HIGH_SHELF:
            return filterdesign_shelving(sample_rate, band, coef);
        default:
            return sample_rate;
    }
}
