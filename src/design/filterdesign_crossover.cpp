// Second-order crossover lowpass (type 3) or highpass (any other type) with
// Q = 1/sqrt(2). The record holds Q15 words over 2 a0 (scale 2), so it is not
// an input for the Q31 kernels; nothing on the frame path uses it. A word of
// 32768 or more wraps in 16 bits, which happens only within about fs / 291000
// Hz of either end of the band.
#include "design/coef_convert.hpp"
#include "design/crmath/crmath.hpp"
#include "design/design_common.hpp"

using namespace peq::design;

extern "C" int32_t filterdesign_crossover(int32_t sample_rate, const peq_band *band,
                                          peq_coef *coef) {
    const double w =
        ((static_cast<double>(band->fc) / 10.0) * kTwoPi) / static_cast<double>(sample_rate);
    const double sw = peq::crmath::cr_sin(w);  // correctly rounded, as cos
    const double cw = peq::crmath::cr_cos(w);
    const double alpha = sw / kSqrt2;
    const double D = 2.0 * alpha + 2.0;  // 2 a0

    double h, b1;
    if (band->type == PEQ_BAND_LOWPASS) {
        h = 1.0 - cw;
        b1 = h;
    } else {
        h = cw + 1.0;
        b1 = -h;
    }
    const double b0 = h / 2.0;

    coef->neg_a1 = q15_from_double_wrap16((2.0 * cw) / D);
    coef->b0 = q15_from_double_wrap16(b0 / D);
    coef->b2 = q15_from_double_wrap16(b0 / D);
    coef->scale = 2;
    coef->neg_a2 = q15_from_double_wrap16((alpha - 1.0) / D);
    coef->b1 = q15_from_double_wrap16(b1 / D);
    return 2;
}
