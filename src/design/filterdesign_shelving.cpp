// Shelving sections (biquad_double.hpp): words are Q31 of each coefficient
// over 32 a0 (scale 32). Every coefficient over a0 stays below 2V, so boosts
// up to 24 dB never saturate.
#include "peq_predict/biquad_double.hpp"
#include "design/coef_convert.hpp"

using namespace peq::design;

extern "C" int32_t filterdesign_shelving(int32_t sample_rate, const peq_band *band,
                                         peq_coef *coef) {
    const BiquadDouble d = shelf_double(sample_rate, *band);
    coef->neg_a1 = q31_from_double(-quot(d.a1, d.d_fb));
    coef->b0 = q31_from_double(quot(d.b0, d.d_ff));
    coef->b2 = q31_from_double(quot(d.b2, d.d_ff));
    coef->scale = 32;
    coef->neg_a2 = q31_from_double(-quot(d.a2, d.d_fb));
    coef->b1 = q31_from_double(quot(d.b1, d.d_ff));
    return 32;
}
