// Instance defaults, set on the first frame before its intake. Bands no frame
// has loaded keep these settings and are reported as they are; band_prev is
// cleared so the first intake designs every active band it loads.
#include "control/sweep_cursor.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace {

constexpr int32_t kDefaultFcStep = 320;  // 32 Hz steps: 32, 64, ... 320 Hz
constexpr int32_t kDefaultQ = 5;

}  // namespace

extern "C" void reset(peq_instance *inst) {
    for (auto &channel : inst->state32)
        for (peq_state &s : channel) s = peq_state{};
    for (auto &channel : inst->state16)
        for (peq_state &s : channel) s = peq_state{};

    // The scale word is left alone: it is only ever read together with the
    // coefficient words, which are cleared.
    for (auto &group : inst->coef)
        for (peq_coef &k : group) {
            k.neg_a1 = 0;
            k.b0 = 0;
            k.b2 = 0;
            k.neg_a2 = 0;
            k.b1 = 0;
        }

    for (auto &group : inst->band_cur)
        for (int32_t b = 0; b < PEQ_MAX_BANDS; ++b)
            group[b] = peq_band{kDefaultFcStep * (b + 1), 0, kDefaultQ, PEQ_BAND_PEAK};
    for (auto &group : inst->band_prev)
        for (peq_band &band : group) band = peq_band{};

    peq_ctrl &c = inst->ctrl;
    c.group_map = -1;
    c.channel_mask = 0;
    c.sample_rate = PEQ_DEFAULT_SAMPLE_RATE;
    c.group_count = 1;
    c.max_updates = PEQ_DEFAULT_MAX_UPDATES;
    c.active_scene = 0;  // the first scene selected always counts as new
    c.reserved31[0] = 0;
    c.reserved42 = 0;
    peq::control::sweep::rewind(c);
    c.gain_table = CONVERTDB2DCTABLE;
    c.zero_phase = 0;  // a first frame asking for zero-phase mode switches it on
}
