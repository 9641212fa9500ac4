// The bypass action: on a frame whose coefficients were regenerated no filter
// runs, and the volume word of every enabled channel below channel_count is
// lowered for the report, by 90 for 16-bit and by 14 for 32-bit samples. The
// intake reloads the volume words on every frame, so the steps do not
// accumulate over a run of bypass frames.
#include "peq_predict/fixed_point.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "signal/channels.hpp"

extern "C" void peq_addvolumeconst(peq_instance *inst) {
    peq_ctrl &c = inst->ctrl;
    const int32_t step = c.bits_per_sample == 16 ? -90 : -14;
    for (int32_t ch = 0; ch < c.channel_count; ++ch) {
        if (peq::signal::channel_enabled(c, ch)) {
            c.channel_volume[ch] = peq::fx::add_wrap32(c.channel_volume[ch], step);
        }
    }
}
