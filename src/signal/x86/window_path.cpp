// The zero-phase window split on x86-64: the engine's whole vectors of each
// run (the interleaved frame as one run, or each planar channel), the
// reference's per-sample arithmetic (zero_phase.hpp) for the rest.
// Interleaved frames of 3, 5, 6 or 7 channels are not taken.
#include <cstddef>
#include <cstdint>

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "signal/x86/engines.hpp"
#include "signal/x86/frame_paths.hpp"
#include "signal/zero_phase.hpp"
#include "signal/zero_phase_layout.hpp"

namespace peq::signal::simd {
namespace {

// Flat samples from .. to of a run, one by one with the reference's arithmetic.
template <typename Sample>
void split_samples(const SplitRun<Sample> &r, std::ptrdiff_t from, std::ptrdiff_t to) {
    for (std::ptrdiff_t i = from; i < to; ++i) {
        const peq_window_pair w = r.window[i / r.channels];
        r.first[i] = window_weighted(r.history[i], w.rise);
        r.second[i] = window_weighted(r.out[i], w.fall);
        r.history[i] = r.out[i];
    }
}

std::ptrdiff_t split_vectors(const Engine &e, const SplitRun<int16_t> &r) {
    return e.split16(r);
}
std::ptrdiff_t split_vectors(const Engine &e, const SplitRun<int32_t> &r) {
    return e.split32(r);
}

template <typename Sample>
void split_run(const Engine &e, const SplitRun<Sample> &r) {
    split_samples(r, split_vectors(e, r), r.count);
}

// Interleaved frames keep the frame's layout in the three buffers, so all
// channels' samples are one run from channel 0's on, a row of channel_count
// samples per window pair; each planar channel is a run of its own.
template <typename Sample>
void split_frame(const Engine &e, peq_instance *inst, Sample *work, Sample *history,
                 const Sample *out) {
    const peq_ctrl &c = inst->ctrl;
    const int32_t runs = c.planar != 0 ? c.channel_count : 1;
    for (int32_t ch = 0; ch < runs; ++ch) {
        const ZeroPhaseLayout at = zero_phase_layout(c, ch);
        const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(c.frame_len) * at.stride;
        Sample *first = work + at.block_start;
        split_run(e, SplitRun<Sample>{first, first + count, history + at.frame_start,
                                      out + at.frame_start, inst->window_tab, count, at.stride});
    }
}

bool vector_layout(const peq_ctrl &c) {
    if (c.planar != 0) return true;
    const int32_t k = c.channel_count;
    return k == 1 || k == 2 || k == 4 || k == 8;
}

}  // namespace

bool window_path(const Engine &e, peq_instance *inst) {
    const peq_ctrl &c = inst->ctrl;
    // No samples, or interleaved rows of a channel count whose window words
    // do not repeat within a vector.
    if (c.frame_len <= 0 || c.channel_count <= 0 || !vector_layout(c)) return false;
    if (c.bits_per_sample == 16) {
        split_frame(e, inst, inst->work_buf.s16, inst->history_buf.s16,
                    static_cast<const int16_t *>(c.out_buf));
    } else {
        split_frame(e, inst, inst->work_buf.s32, inst->history_buf.s32,
                    static_cast<const int32_t *>(c.out_buf));
    }
    return true;
}

}  // namespace peq::signal::simd
