// The ARMv6 cascade through tiles (cascade_tile_armv6.hpp). Each pair of
// neighbouring channels 2k, 2k + 1 that are both enabled is copied, up to
// kTileRows rows at a time, into two contiguous tiles on the stack
// (channel_tile_armv6.S); every band of each channel's group runs over its
// tile with stride 1, and the tiles go back into the frame. A band filters
// the rows of one tile after the other with the same state record, and the
// kernels' results do not depend on how a block is cut, so the samples and
// the states are the frame-wide cascade's. A channel whose neighbour is
// disabled runs strided in the frame as before; a disabled channel is left
// alone. Nothing of the instance but the states is written.
#include "signal/arm/cascade_tile_armv6.hpp"

#if PEQ_ARMV6_KERNELS

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "signal/arm/biquad_block_armv6.hpp"
#include "signal/channels.hpp"

extern "C" {
void peq_tile_gather16_armv6(const int16_t *frame, int16_t *tile_a, int32_t row_bytes,
                             int32_t turns, int16_t *tile_b);
void peq_tile_scatter16_armv6(int16_t *frame, const int16_t *tile_a, int32_t row_bytes,
                              int32_t turns, const int16_t *tile_b);
}

namespace peq::signal {
namespace {

// Rows per tile: two tiles of 512 bytes on the stack cover a frame of 256.
constexpr int32_t kTileRows = 256;
// Rows per turn of the transport loops.
constexpr int32_t kTurnRows = 8;

void gather(const int16_t *pair, int16_t *a, int16_t *b, int32_t channels, int32_t rows) {
    const int32_t turns = rows / kTurnRows;
    if (turns > 0) peq_tile_gather16_armv6(pair, a, channels * 2, turns, b);
    for (int32_t r = turns * kTurnRows; r < rows; ++r) {
        a[r] = pair[static_cast<std::ptrdiff_t>(r) * channels];
        b[r] = pair[static_cast<std::ptrdiff_t>(r) * channels + 1];
    }
}

void scatter(int16_t *pair, const int16_t *a, const int16_t *b, int32_t channels, int32_t rows) {
    const int32_t turns = rows / kTurnRows;
    if (turns > 0) peq_tile_scatter16_armv6(pair, a, channels * 2, turns, b);
    for (int32_t r = turns * kTurnRows; r < rows; ++r) {
        pair[static_cast<std::ptrdiff_t>(r) * channels] = a[r];
        pair[static_cast<std::ptrdiff_t>(r) * channels + 1] = b[r];
    }
}

// Every band of channel ch's group over count samples from x, strided in
// the frame or over a tile.
void bands(peq_instance *inst, int32_t ch, int16_t *x, int32_t stride, int32_t count) {
    const int32_t g = group_of(inst->ctrl, ch);
    for (int32_t b = 0; b < inst->ctrl.band_count[g]; ++b)
        biquad_block16_armv6(x, x, &inst->coef[g][b], &inst->state16[ch][b], stride, count);
}
void tile_bands(peq_instance *inst, int32_t ch, int16_t *tile, int32_t count) {
    const int32_t g = group_of(inst->ctrl, ch);
    biquad_bands16_armv6(tile, inst->coef[g], inst->state16[ch], inst->ctrl.band_count[g], count);
}

}  // namespace

bool tiles_take(const peq_ctrl &c) {
    return c.bits_per_sample == 16 && c.planar == 0 && c.channel_count >= 2 &&
           c.channel_count % 2 == 0 && (reinterpret_cast<uintptr_t>(c.out_buf) & 3) == 0;
}

void cascade_tiled_armv6(peq_instance *inst) {
    const peq_ctrl &c = inst->ctrl;
    const int32_t n = c.frame_len, channels = c.channel_count;
    if (n <= 0) return;  // an empty frame has no samples, and may come without buffers
    int16_t *frame = static_cast<int16_t *>(c.out_buf);
    alignas(4) int16_t tile_a[kTileRows], tile_b[kTileRows];
    for (int32_t ch = 0; ch < channels; ch += 2) {
        int16_t *pair = frame + ch;
        const bool first = channel_enabled(c, ch), second = channel_enabled(c, ch + 1);
        if (!first || !second) {
            if (first) bands(inst, ch, pair, channels, n);
            if (second) bands(inst, ch + 1, pair + 1, channels, n);
            continue;
        }
        for (int32_t row = 0; row < n; row += kTileRows) {
            const int32_t rows = std::min(kTileRows, n - row);
            int16_t *at = pair + static_cast<std::ptrdiff_t>(row) * channels;
            gather(at, tile_a, tile_b, channels, rows);
            tile_bands(inst, ch, tile_a, rows);
            tile_bands(inst, ch + 1, tile_b, rows);
            scatter(at, tile_a, tile_b, channels, rows);
        }
    }
}

}  // namespace peq::signal

#endif  // PEQ_ARMV6_KERNELS
