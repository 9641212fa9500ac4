// The zero-phase passes on x86-64: the channels side by side, one band at a
// time, its backward and forward pass as rows that turn at the block's
// start (in the block tile, or in place on interleaved blocks with a full
// vector of channels), or each direction chunk by chunk through the tile;
// then the overlap-add.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "signal/channels.hpp"
#include "signal/overlap_add.hpp"
#include "signal/x86/block_passes.hpp"
#include "signal/x86/channel_groups.hpp"
#include "signal/x86/engines.hpp"
#include "signal/x86/frame_paths.hpp"
#include "signal/x86/lane_plan.hpp"
#include "signal/x86/tile_transport.hpp"
#include "signal/zero_phase_layout.hpp"

namespace peq::signal::simd {
namespace {

// The overlap-add (signal/overlap_add.hpp) on one contiguous run of `count`
// samples, whole vectors first: out = first half + overlap, wrapping in the
// sample width, then overlap = second half (count samples after the first).
__m128i wrap_add(__m128i a, __m128i b, int16_t) {
    return _mm_add_epi16(a, b);
}
__m128i wrap_add(__m128i a, __m128i b, int32_t) {
    return _mm_add_epi32(a, b);
}

template <typename Sample>
void add_run(const Sample *work, Sample *overlap, Sample *out, std::ptrdiff_t count) {
    constexpr std::ptrdiff_t kPerVector = 16 / sizeof(Sample);
    const auto at = [](const Sample *p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    };
    const auto put = [](Sample *p, __m128i v) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
    };
    std::ptrdiff_t i = 0;
    for (; i + kPerVector <= count; i += kPerVector) {
        put(out + i, wrap_add(at(work + i), at(overlap + i), Sample{}));
        put(overlap + i, at(work + count + i));
    }
    for (; i < count; ++i) {
        out[i] = overlap_sum(work[i], overlap[i]);
        overlap[i] = work[count + i];
    }
}

// One group's channels through their bands, channels across all lanes (one
// band per pass), by the strategy that suits the block.
template <typename Sample>
struct GroupBlocks {
    const Engine &e;
    const peq_ctrl &c;
    Group g;        // wide: K = W
    int32_t first;  // the group's first channel
    Sample *work;   // the zero-phase blocks
    int32_t span;   // rows per block: 2N
    int32_t bands;  // the most bands of any slot
    StateArray &states;
    static constexpr bool narrow = sizeof(Sample) == 2;

    // A channel's block from its first row on, or from its last row back.
    Track<Sample> block_of(int32_t ch, bool backward) const {
        const ZeroPhaseLayout at = zero_phase_layout(c, ch);
        Sample *block = work + at.block_start;
        if (!backward) return Track<Sample>{block, at.stride};
        return Track<Sample>{block + static_cast<std::ptrdiff_t>(span - 1) * at.stride,
                             -static_cast<std::ptrdiff_t>(at.stride)};
    }
    void tracks(bool backward, Track<Sample> slots[]) const {
        group_tracks(
            g, first, [&](int32_t ch) { return block_of(ch, backward); }, slots);
    }
    // Rows that begin with the block's last row and turn at its first: a
    // band's backward pass, then its forward pass.
    RowBlock turning(RowBlock rows) const {
        rows.rows = 2 * span;
        rows.turn = span;
        return rows;
    }

    // The whole block into internal form once, every band there, and back
    // once: no conversion or transpose per pass (blocks of up to kBlockRows
    // rows).
    void in_block_tile(int32_t *tile) const {
        Track<Sample> slots[kMaxLanes];
        tracks(false, slots);
        gather(tile, g, slots, 0, span, e.columns);
        RowBlock rows;
        rows.kind = RowKind::tile32;
        rows.first = tile + static_cast<std::ptrdiff_t>(span - 1) * g.k;
        rows.row_step = -g.k;
        for (int32_t b = 0; b < bands; ++b) run_band(e, g, turning(rows), b, narrow, states);
        scatter(tile, g, slots, 0, span, e.columns);
    }

    // A direct group: in place on the frame's rows.
    void in_place() const {
        Track<Sample> last[kMaxLanes];
        tracks(true, last);
        for (int32_t b = 0; b < bands; ++b)
            run_band(e, g, turning(frame_rows(last[0], 0, span)), b, narrow, states);
    }

    // Any other block: each band and direction through the tile, a chunk of
    // rows at a time.
    void by_chunks(int32_t *tile) const {
        for (int32_t b = 0; b < bands; ++b)
            for (const bool backward : {true, false}) {
                Track<Sample> slots[kMaxLanes];
                tracks(backward, slots);
                for (int32_t r0 = 0; r0 < span;) {
                    const int32_t rows = chunk_rows(span - r0, false);
                    run_band(e, g, gather_rows(e, tile, g, slots, r0, rows), b, narrow, states);
                    scatter(tile, g, slots, r0, rows, e.columns);
                    r0 += rows;
                }
            }
    }
};

template <typename Sample>
void zero_phase_frame(const Engine &e, peq_instance *inst, Sample *work, Sample *overlap,
                      Sample *out, StateArray &states) {
    const peq_ctrl &c = inst->ctrl;
    const int32_t n = c.frame_len;
    const int32_t lanes = e.shape.lanes;
    BlockTile tile;
    for (int32_t first = 0; first < c.channel_count; first += lanes) {
        const int32_t count = c.channel_count - first < lanes ? c.channel_count - first : lanes;
        Group g = make_group(inst, first, count, lanes, c.planar == 0);
        if (g.slots == 0) continue;
        g.k = lanes;
        int32_t most = 0;
        for (int32_t q = 0; q < g.slots; ++q)
            if (g.bands[q] > most) most = g.bands[q];
        const GroupBlocks<Sample> blocks{e, c, g, first, work, 2 * n, most, states};
        // 16-bit rows in place would widen and narrow in every pass; the
        // tile does it once.
        if (blocks.span <= kBlockRows && (blocks.narrow || !g.direct)) {
            blocks.in_block_tile(tile.rows());
        } else if (g.direct) {
            blocks.in_place();
        } else {
            blocks.by_chunks(tile.rows());
        }
    }
    // Every enabled channel is windowed and delayed, with or without bands.
    // Where all channels are enabled, interleaved frames keep the frame's
    // layout in the three buffers, so the channels' samples are one run.
    const bool all_on =
        (c.channel_mask & ((1 << c.channel_count) - 1)) == (1 << c.channel_count) - 1;
    if (c.planar == 0 && all_on) {
        add_run(work, overlap, out, static_cast<std::ptrdiff_t>(n) * c.channel_count);
        return;
    }
    for (int32_t ch = 0; ch < c.channel_count; ++ch) {
        if (!channel_enabled(c, ch)) continue;
        const ZeroPhaseLayout at = zero_phase_layout(c, ch);
        if (at.stride == 1) {
            add_run(work + at.block_start, overlap + at.frame_start, out + at.frame_start, n);
        } else {
            add_halves(work + at.block_start, overlap + at.frame_start, out + at.frame_start,
                       at.stride, n);
        }
    }
}

}  // namespace

bool zero_phase_path(const Engine &e, peq_instance *inst) {
    const peq_ctrl &c = inst->ctrl;
    // An empty frame has no samples, and may come without buffers.
    if (c.frame_len <= 0) return false;
    if (c.bits_per_sample == 16) {
        zero_phase_frame(e, inst, inst->work_buf.s16, inst->overlap_buf.s16,
                         static_cast<int16_t *>(c.out_buf), inst->state16);
    } else {
        zero_phase_frame(e, inst, inst->work_buf.s32, inst->overlap_buf.s32,
                         static_cast<int32_t *>(c.out_buf), inst->state32);
    }
    return true;
}

}  // namespace peq::signal::simd
