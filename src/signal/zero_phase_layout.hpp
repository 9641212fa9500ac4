// Where zero-phase mode keeps a channel's samples in the three buffers.
//
// Interleaved frames keep the frame's own layout: block sample k of channel c
// at k x channel_count + c, frame sample k at the same index, stride
// channel_count. Planar frames keep each channel contiguous: the 2N-sample
// block of channel c at c x 2N, its history and overlap samples at c x N,
// stride 1. Both stay within the 2N and N frames of channel_count samples
// that the intake clears on switch-on, and give every channel the same
// samples in the same order, so planar output equals interleaved output.
#pragma once

#include <cstddef>
#include <cstdint>

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace peq::signal {

struct ZeroPhaseLayout {
    std::ptrdiff_t block_start;  // sample 0 of the channel's block in work_buf
    std::ptrdiff_t frame_start;  // sample 0 of the channel in out_buf, history_buf, overlap_buf
    int32_t stride;
};

constexpr ZeroPhaseLayout zero_phase_layout(const peq_ctrl &c, int32_t channel) {
    const std::ptrdiff_t n = c.frame_len;
    if (c.planar != 0) return ZeroPhaseLayout{2 * n * channel, n * channel, 1};
    return ZeroPhaseLayout{channel, channel, c.channel_count};
}

}  // namespace peq::signal
