// Crossover lowpass or highpass (biquad_double.hpp). The record holds Q15
// words over 2 a0 (scale 2), so it is not an input for the Q31 kernels;
// nothing on the frame path uses it. A word of 32768 or more wraps in 16
// bits, which happens only within about fs / 291000 Hz of either end of the
// band.
#include "peq_predict/biquad_double.hpp"
#include "design/coef_convert.hpp"

using namespace peq::design;

extern "C" int32_t filterdesign_crossover(int32_t sample_rate, const peq_band *band,
                                          peq_coef *coef) {
    return coef_from_design<q15_from_double_wrap16>(crossover_double(sample_rate, *band), coef);
}
