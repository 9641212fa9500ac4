// The zero-phase window table, designed in double precision for the frame
// length in force: w(i) = (1 - cos(i x 2 pi / (2N + 1))) / 2 x 32768 with
// the program's 2 pi (kTwoPi), rounded by adding 0.5 and truncating, capped
// at 32767 (Q15 has no 1.0).
// Word k holds the rising weight w(k + 1) and the falling weight w(N - k), so
// the split reads both halves of the block's window from one word. Words at
// or above N are left as they are.
#include "peq_predict/crmath/crmath.hpp"
#include "peq_predict/design_common.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

extern "C" void hanning_window_generate(peq_instance *inst) {
    const int32_t n = inst->ctrl.frame_len;
    if (n < 1) return;
    const double span = static_cast<double>(2 * n + 1);
    for (int32_t i = 1; i <= n; ++i) {
        // The product first, with the program's constant for 2 pi.
        const double theta = (static_cast<double>(i) * peq::design::kTwoPi) / span;
        // cos correctly rounded, so the weights are the same on every platform.
        const double v = (1.0 - peq::crmath::cr_cos(theta)) / 2.0 * 32768.0 + 0.5;
        const int32_t t = static_cast<int32_t>(v);
        const int16_t w = static_cast<int16_t>(t >= 32768 ? 32767 : t);
        inst->window_tab[i - 1].rise = w;
        inst->window_tab[n - i].fall = w;
    }
}
