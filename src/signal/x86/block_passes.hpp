// A group's passes over one block of rows: the rows an engine runs over (the
// frame's own, or a tile the slots' rows are gathered into), and the
// planner's passes over them, for the real-time cascade (every band) and a
// zero-phase pass (one band). Built for any x86-64.
#pragma once

#include <cstdint>

#include "signal/x86/channel_groups.hpp"
#include "signal/x86/engines.hpp"
#include "signal/x86/lane_plan.hpp"
#include "signal/x86/tile_transport.hpp"

namespace peq::signal::simd {

// Rows of the next block: at most kChunkRows (the tile), and never leaving
// fewer than kMinRows for the last block. A group filtered in place takes
// the whole frame at once, which spares each pass its set-up per block.
int32_t chunk_rows(int32_t left, bool in_place);

// The slots' tracks of a group of channels `first` on.
template <typename Sample, typename TrackOf>
void group_tracks(const Group &g, int32_t first, TrackOf track_of, Track<Sample> slots[]) {
    for (int32_t q = 0; q < kMaxLanes; ++q) slots[q] = Track<Sample>{};
    for (int32_t q = 0; q < g.slots; ++q) {
        // A direct group's unfiltered channels still have their rows there.
        const int32_t ch = g.channel[q] >= 0 ? g.channel[q] : first + q;
        slots[q] = track_of(ch);
    }
}

// A direct group's rows r0 .. r0 + rows - 1: its channels side by side in
// the frame, the first slot's track giving the first row and the step.
template <typename Sample>
RowBlock frame_rows(const Track<Sample> &first_slot, int32_t r0, int32_t rows) {
    RowBlock block;
    block.kind = sizeof(Sample) == 2 ? RowKind::frame16 : RowKind::frame32;
    block.first = first_slot.origin + static_cast<std::ptrdiff_t>(r0) * first_slot.step;
    block.row_step = first_slot.step;
    block.rows = rows;
    return block;
}

// The rows r0 .. r0 + rows - 1 of the slots, gathered into the tile (and
// scattered back with scatter()), with the engine's column moves if it has
// them.
template <typename Sample>
RowBlock gather_rows(const Engine &e, int32_t *tile, const Group &g, const Track<Sample> tracks[],
                     int32_t r0, int32_t rows) {
    gather(tile, g, tracks, r0, rows, e.columns);
    RowBlock block;
    block.kind = RowKind::tile32;
    block.first = tile;
    block.row_step = g.k;
    block.rows = rows;
    return block;
}

// Every band of every slot over the block (the real-time cascade). narrow:
// the rows hold 16-bit samples.
void run_every_band(const Engine &e, const Group &g, const RowBlock &block, bool narrow,
                    StateArray &states);

// Band `band` of every slot over the block (a zero-phase pass; a block that
// turns runs the band's backward and forward pass with one history and one
// set-up).
void run_band(const Engine &e, const Group &g, const RowBlock &block, int32_t band, bool narrow,
              StateArray &states);

}  // namespace peq::signal::simd
