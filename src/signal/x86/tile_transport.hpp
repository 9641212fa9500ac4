// Tile transport: blocks of rows moved between the frame and a tile of
// int32 words in internal form, one word per slot and row, and back. Built
// for any x86-64 (baseline SSE2).
#pragma once

#include <cstddef>
#include <cstdint>

#include "signal/x86/channel_groups.hpp"
#include "signal/x86/engines.hpp"
#include "signal/x86/lane_plan.hpp"

namespace peq::signal::simd {

// Row t of a traversal of one channel is origin[t x step].
template <typename Sample>
struct Track {
    Sample *origin = nullptr;
    std::ptrdiff_t step = 0;
};

// A block of rows in internal form, K words per row, with the spare words
// after them that a wavefront's tail writes.
struct Tile {
    alignas(32) int32_t words[kChunkRows * kMaxLanes + kMaxLanes];
    int32_t *rows() { return words; }
};

// A whole zero-phase block of up to kBlockRows rows of W channels in
// internal form (16 KiB), for frames of up to kBlockRows / 2 samples; it
// also serves as a Tile.
inline constexpr int32_t kBlockRows = 2 * kChunkRows;
struct BlockTile {
    alignas(32) int32_t words[kBlockRows * kMaxLanes];
    int32_t *rows() { return words; }
};
static_assert(sizeof(BlockTile) >= sizeof(Tile));

// Rows r0 .. r0 + rows - 1 of the group's slots (tracks[q] for slot q) into
// the tile, K words per row; slots without a channel read as zero. And back.
// `columns`: an engine's moves of eight forward columns, or none.
template <typename Sample>
void gather(int32_t *t, const Group &g, const Track<Sample> tracks[], int32_t r0, int32_t rows,
            const ColumnMoves *columns = nullptr);
template <typename Sample>
void scatter(const int32_t *t, const Group &g, const Track<Sample> tracks[], int32_t r0,
             int32_t rows, const ColumnMoves *columns = nullptr);

template <typename Sample>
RowKind frame_kind() {
    return sizeof(Sample) == 2 ? RowKind::frame16 : RowKind::frame32;
}

}  // namespace peq::signal::simd
