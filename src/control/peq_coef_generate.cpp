// The coefficient regeneration sweep. After a change of sampling rate, or a
// newly selected scene, every active band is designed again, in band order
// and at most max_updates bands a frame; the cursor (sweep_group,
// sweep_band) remembers where the next frame goes on and sweep_left how many
// bands are still due. A frame that designs two or more bands stays a bypass
// frame, one that designs a single band is filtered. The cursor's
// operations are in sweep_cursor.hpp.
#include <algorithm>

#include "control/band_config.hpp"
#include "control/sweep_cursor.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace peq::control {
namespace {

// Designs bands from first_group on; when resuming, the first group entered
// before anything is designed starts at the cursor's band. The limit test is
// an equality on the count, so max_updates 0 designs nothing and a negative
// max_updates sets no limit. Returns the number of bands designed.
int32_t visit(peq_instance &inst, int32_t first_group, bool resume) {
    peq_ctrl &c = inst.ctrl;
    int32_t n = 0;
    for (int32_t g = std::max(first_group, int32_t{0}); g < group_end(c); ++g) {
        if (c.sweep_done != 0 || n == c.max_updates) break;
        const int32_t first_band = resume && n == 0 ? std::max(c.sweep_band, int32_t{0}) : 0;
        for (int32_t b = first_band; b < band_end(c, g); ++b) {
            generate_coef(c.sample_rate, &inst.band_cur[g][b], &inst.coef[g][b]);
            c.coef_changed = 1;
            ++n;
            if (sweep::step(c)) {
                sweep::end(c);
                return n;
            }
            if (n == c.max_updates) {
                sweep::rest_after(c, g, b);
                return n;
            }
        }
    }
    // Ran past the last active group: cursor and sweep_done stay.
    return n;
}

void run_sweep(peq_instance &inst, int32_t first_group, bool resume) {
    peq_ctrl &c = inst.ctrl;
    // A sweep with nothing left to design ends at once. After a rate change
    // with no active band the count would otherwise only go below zero once
    // bands appear, and the sweep would never end.
    if (c.sweep_left <= 0) {
        sweep::end(c);
        return;
    }
    if (visit(inst, first_group, resume) == 1) c.coef_changed = 0;
}

}  // namespace
}  // namespace peq::control

extern "C" void peq_coef_generate(peq_instance *inst) {
    using namespace peq::control;
    peq_ctrl &c = inst->ctrl;
    if (c.rate_changed != 0) {
        // A new rate restarts from the beginning, whatever was pending.
        sweep::recount(c, band_count_sum(c));
        run_sweep(*inst, 0, false);
    } else if (c.sweep_done != 0) {
        c.coef_changed = 0;  // idle: changed bands were designed by the intake alone
    } else {
        run_sweep(*inst, c.sweep_group, true);
    }
}
