// The real-time cascade on x86-64: the channels of a frame go side by side
// into the lanes (up to 8 with AVX2, 4 with SSE4.1). Interleaved frames with
// a full vector of channels are filtered in place, row by row; every other
// frame is copied block by block into a tile of rows in internal form and
// back. Where lanes are left over (one or two channels, say), the bands of a
// channel spread over them in a wavefront (see lane_plan.hpp), so a mono
// frame still fills the vector.
//
// Channels whose mask bit is clear, and band positions beyond a channel's
// band count, are lanes that pass their samples on unchanged and whose
// histories are never written. The sections are causal and each keeps its
// own history, so cutting a frame into blocks gives the same samples.
#include <cstddef>
#include <cstdint>

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "signal/x86/block_passes.hpp"
#include "signal/x86/channel_groups.hpp"
#include "signal/x86/engines.hpp"
#include "signal/x86/frame_paths.hpp"
#include "signal/x86/lane_plan.hpp"
#include "signal/x86/tile_transport.hpp"

namespace peq::signal::simd {
namespace {

template <typename Sample>
void cascade_frame(const Engine &e, peq_instance *inst, Sample *frame, StateArray &states) {
    const peq_ctrl &c = inst->ctrl;
    const int32_t n = c.frame_len;
    const int32_t lanes = e.shape.lanes;
    const bool planar = c.planar != 0;
    const auto track_of = [&](int32_t ch) {
        return planar ? Track<Sample>{frame + static_cast<std::ptrdiff_t>(ch) * n, 1}
                      : Track<Sample>{frame + ch, c.channel_count};
    };
    Tile tile;
    for (int32_t first = 0; first < c.channel_count; first += lanes) {
        const int32_t count = c.channel_count - first < lanes ? c.channel_count - first : lanes;
        // In place where that saves more than it costs: interleaved rows with
        // more than half of the lanes filtering (16-bit rows widen and narrow
        // in the engine, which still beats the copies).
        int32_t used = 0;
        for (int32_t i = 0; i < count; ++i)
            if (bands_of(c, first + i) > 0) ++used;
        const bool direct_ok = !planar && 2 * used > lanes;
        const Group g = make_group(inst, first, count, lanes, direct_ok);
        if (g.slots == 0) continue;
        Track<Sample> slots[kMaxLanes];
        group_tracks(g, first, track_of, slots);
        constexpr bool narrow = sizeof(Sample) == 2;
        for (int32_t r0 = 0; r0 < n;) {
            const int32_t rows = chunk_rows(n - r0, g.direct);
            if (g.direct) {
                run_every_band(e, g, frame_rows(slots[0], r0, rows), narrow, states);
            } else {
                run_every_band(e, g, gather_rows(e, tile.rows(), g, slots, r0, rows), narrow,
                               states);
                scatter(tile.rows(), g, slots, r0, rows, e.columns);
            }
            r0 += rows;
        }
    }
}

}  // namespace

bool cascade_path(const Engine &e, peq_instance *inst) {
    const peq_ctrl &c = inst->ctrl;
    // An empty frame has no samples, and may come without buffers; a
    // one-sample frame is below what the engines take.
    if (c.frame_len < kMinRows) return false;
    if (c.bits_per_sample == 16) {
        cascade_frame(e, inst, static_cast<int16_t *>(c.out_buf), inst->state16);
    } else {
        cascade_frame(e, inst, static_cast<int32_t *>(c.out_buf), inst->state32);
    }
    return true;
}

}  // namespace peq::signal::simd
