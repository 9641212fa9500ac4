// The zero-phase window split: the block's first half is the previous frame
// (history_buf) weighted by the rising window, its second half the current
// gain stage output weighted by the falling window; then the current frame
// becomes the history. Every channel is split, enabled or not, and every block
// sample is written, so the block never depends on what work_buf held.
//
// Weighting floors by arithmetic shifts: (x x w) >> 15 in 32 bits for 16-bit
// samples; for 32-bit samples the 48-bit product x x w is shifted by 16 and
// doubled, so the lowest bit is 0. With w <= 32767 neither result exceeds the
// input in magnitude.
#include <cstddef>

#include "peq_predict/fixed_point.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "signal/reference_paths.hpp"
#include "signal/zero_phase.hpp"
#include "signal/zero_phase_layout.hpp"

namespace peq::signal {
namespace {

template <typename Sample>
void split(peq_instance *inst, Sample *work, Sample *history, const Sample *out) {
    const peq_ctrl &c = inst->ctrl;
    const int32_t n = c.frame_len;
    for (int32_t k = 0; k < n; ++k) {
        const peq_window_pair w = inst->window_tab[k];
        for (int32_t ch = 0; ch < c.channel_count; ++ch) {
            const ZeroPhaseLayout at = zero_phase_layout(c, ch);
            const std::ptrdiff_t j = at.frame_start + static_cast<std::ptrdiff_t>(k) * at.stride;
            const std::ptrdiff_t first =
                at.block_start + static_cast<std::ptrdiff_t>(k) * at.stride;
            const std::ptrdiff_t second = first + static_cast<std::ptrdiff_t>(n) * at.stride;
            work[first] = window_weighted(history[j], w.rise);
            work[second] = window_weighted(out[j], w.fall);
            history[j] = out[j];
        }
    }
}

}  // namespace

void window_split_reference(peq_instance *inst) {
    const peq_ctrl &c = inst->ctrl;
    if (c.bits_per_sample == 16) {
        split(inst, inst->work_buf.s16, inst->history_buf.s16,
              static_cast<const int16_t *>(c.out_buf));
    } else {
        split(inst, inst->work_buf.s32, inst->history_buf.s32,
              static_cast<const int32_t *>(c.out_buf));
    }
}

}  // namespace peq::signal
