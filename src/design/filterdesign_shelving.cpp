// Shelving sections (biquad_double.hpp): words are Q31 of each coefficient
// over 32 a0 (scale 32). Every coefficient over a0 stays below 2V, so boosts
// up to 24 dB never saturate.
#include "peq_predict/biquad_double.hpp"
#include "design/coef_convert.hpp"

using namespace peq::design;

extern "C" int32_t filterdesign_shelving(int32_t sample_rate, const peq_band *band,
                                         peq_coef *coef) {
    return coef_from_design<q31_from_double>(shelf_double(sample_rate, *band), coef);
}
