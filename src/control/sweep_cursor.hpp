// The regeneration sweep's state in the control block, and the only code
// that writes it. sweep_left counts the bands still due, the cursor
// (sweep_group, sweep_band) names the band the next frame goes on with, and
// sweep_done is 0 while a sweep is pending. The intake starts sweeps (a new
// rate, a newly selected scene, a configuration changed under a pending
// sweep); peq_coef_generate steps them at most max_updates bands a frame.
#pragma once

#include <cstdint>

#include "control/band_config.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace peq::control::sweep {

// The cursor on the first band.
inline void rewind(peq_ctrl &c) {
    c.sweep_group = 0;
    c.sweep_band = 0;
}

// A sweep is pending; its bands are counted when it runs (a new rate).
inline void request(peq_ctrl &c) {
    c.sweep_done = 0;
}

// A pending sweep over `count` bands, from the first band.
inline void restart(peq_ctrl &c, int32_t count) {
    c.sweep_done = 0;
    c.sweep_left = count;
    rewind(c);
}

// The count of a sweep that runs from the first band on this frame whatever
// was pending (a new rate); the cursor moves only when the frame's limit or
// the end is reached.
inline void recount(peq_ctrl &c, int32_t count) {
    c.sweep_left = count;
}

// Nothing more is due.
inline void end(peq_ctrl &c) {
    c.sweep_done = 1;
    rewind(c);
}

// One band designed: true when it was the last one due.
inline bool step(peq_ctrl &c) {
    return --c.sweep_left == 0;
}

// The frame's limit came after band b of group g with bands still due: the
// next frame goes on with the band after it.
inline void rest_after(peq_ctrl &c, int32_t g, int32_t b) {
    if (b + 1 >= band_end(c, g)) {
        c.sweep_group = g + 1;
        c.sweep_band = 0;
    } else {
        c.sweep_group = g;
        c.sweep_band = b + 1;
    }
    c.sweep_done = 0;
}

}  // namespace peq::control::sweep
