// Peaking section (biquad_double.hpp): words are Q31 of each coefficient over
// 4 a0 (scale 4), so a boost up to 12 dB (V < 4) never saturates; above
// that, bands with a large K/Q saturate b0 and b2.
#include "peq_predict/biquad_double.hpp"
#include "design/coef_convert.hpp"

using namespace peq::design;

extern "C" int32_t filterdesign_peak(int32_t sample_rate, const peq_band *band, peq_coef *coef) {
    return coef_from_design<q31_from_double>(peak_double(sample_rate, *band), coef);
}
