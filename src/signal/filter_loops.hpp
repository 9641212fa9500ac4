// The loops of the two filter stages over channels and bands, written once
// over a pair of block kernels: the C reference runs them with the C
// kernels (cascade_reference.cpp, zero_phase_reference.cpp), and a faster
// path may run them with kernels of its own that give the same bits.
#pragma once

#include <cstddef>
#include <cstdint>

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "signal/biquad_block.hpp"
#include "signal/channels.hpp"
#include "signal/overlap_add.hpp"
#include "signal/zero_phase_layout.hpp"

namespace peq::signal {

inline BlockKernel<int16_t> kernel_of(const BlockKernels &k, int16_t) {
    return k.narrow;
}
inline BlockKernel<int32_t> kernel_of(const BlockKernels &k, int32_t) {
    return k.wide;
}

// The real-time cascade: every enabled channel of the output buffer, in
// place, through the bands of its group, one whole-frame kernel pass per band.
// A band filters the complete output of the band before it; each band
// position keeps its own history per channel and sample width, so the result
// does not depend on how the stream is cut into frames.
template <typename Sample>
void cascade_frame(const BlockKernels &k, peq_instance *inst, Sample *frame,
                   peq_state (&states)[PEQ_MAX_CHANNELS][PEQ_MAX_BANDS]) {
    const peq_ctrl &c = inst->ctrl;
    const int32_t n = c.frame_len;
    const BlockKernel<Sample> kernel = kernel_of(k, Sample{});
    // Interleaved: channel ch starts at ch and advances by channel_count.
    // Planar: it starts at ch x N and advances by 1.
    const int32_t stride = c.planar != 0 ? 1 : c.channel_count;
    for (int32_t ch = 0; ch < c.channel_count; ++ch) {
        if (!channel_enabled(c, ch)) continue;  // keeps the gain stage output
        const int32_t g = group_of(c, ch);
        Sample *x = frame + (c.planar != 0 ? static_cast<std::ptrdiff_t>(ch) * n
                                           : static_cast<std::ptrdiff_t>(ch));
        for (int32_t b = 0; b < c.band_count[g]; ++b)
            kernel(x, x, &inst->coef[g][b], &states[ch][b], stride, n);
    }
}

inline void cascade_over(const BlockKernels &k, peq_instance *inst) {
    const peq_ctrl &c = inst->ctrl;
    if (c.frame_len <= 0) return;  // an empty frame has no samples, and may come without buffers
    if (c.bits_per_sample == 16) {
        cascade_frame(k, inst, static_cast<int16_t *>(c.out_buf), inst->state16);
    } else {
        cascade_frame(k, inst, static_cast<int32_t *>(c.out_buf), inst->state32);
    }
}

// Zero-phase filtering: every band of an enabled channel's group filters the
// channel's 2N-sample block backward and then forward with one state record,
// so its phase shift cancels; the filtered first half plus the filtered second
// half of the previous block (overlap_buf) is the channel's output, one frame
// late. A channel whose mask bit is clear keeps the gain stage output of the
// current frame, neither filtered nor delayed.
template <typename Sample>
void zero_phase_channel(const BlockKernels &k, peq_instance *inst, int32_t ch, Sample *work,
                        Sample *overlap, Sample *out,
                        peq_state (&states)[PEQ_MAX_CHANNELS][PEQ_MAX_BANDS]) {
    const peq_ctrl &c = inst->ctrl;
    const int32_t n = c.frame_len;
    const BlockKernel<Sample> kernel = kernel_of(k, Sample{});
    const int32_t g = group_of(c, ch);
    const ZeroPhaseLayout at = zero_phase_layout(c, ch);
    Sample *block = work + at.block_start;
    Sample *last = block + static_cast<std::ptrdiff_t>(2 * n - 1) * at.stride;
    for (int32_t b = 0; b < c.band_count[g]; ++b) {
        kernel(last, last, &inst->coef[g][b], &states[ch][b], -at.stride, 2 * n);
        kernel(block, block, &inst->coef[g][b], &states[ch][b], at.stride, 2 * n);
    }
    // Also when the group has no bands: the channel is still windowed and
    // delayed like every enabled channel.
    add_halves(block, overlap + at.frame_start, out + at.frame_start, at.stride, n);
}

inline void zero_phase_over(const BlockKernels &k, peq_instance *inst) {
    const peq_ctrl &c = inst->ctrl;
    if (c.frame_len <= 0) return;  // an empty frame has no samples, and may come without buffers
    for (int32_t ch = 0; ch < c.channel_count; ++ch) {
        if (!channel_enabled(c, ch)) continue;
        if (c.bits_per_sample == 16) {
            zero_phase_channel(k, inst, ch, inst->work_buf.s16, inst->overlap_buf.s16,
                               static_cast<int16_t *>(c.out_buf), inst->state16);
        } else {
            zero_phase_channel(k, inst, ch, inst->work_buf.s32, inst->overlap_buf.s32,
                               static_cast<int32_t *>(c.out_buf), inst->state32);
        }
    }
}

}  // namespace peq::signal
