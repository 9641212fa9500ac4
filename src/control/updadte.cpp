// The parameter intake of every frame: the record's settings go into the
// control block, the band groups are loaded from a preset scene or from the
// record, and every active band whose settings changed is designed at once.
// What it leaves in rate_changed, sweep_done, sweep_left and coef_changed
// tells the regeneration sweep and the frame driver what to do.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "control/band_config.hpp"
#include "peq_predict/master_gain.hpp"
#include "peq_predict/scene_access.hpp"
#include "control/sweep_cursor.hpp"
#include "peq_predict/zero_phase_gain.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace peq::control {
namespace {

void copy_frame_settings(peq_ctrl &c, const peq_frame_params &p) {
    c.bits_per_sample = p.bits_per_sample;
    c.channel_mask = p.channel_mask;
    c.group_map = p.group_map;
    c.max_updates = p.max_updates;
    c.sample_rate = p.sample_rate;
    c.in_buf = p.in_buf;
    c.out_buf = p.out_buf;
    c.frame_len = p.frame_len;
    c.planar = p.planar;
    c.channel_count = p.channel_count;
    c.passthru_a = p.passthru_a;
    c.passthru_b = p.passthru_b;
}

// A new rate needs every band designed again: that is the sweep's work.
void take_sample_rate(peq_ctrl &c, int32_t rate) {
    if (rate == c.prev_sample_rate) {
        c.rate_changed = 0;
        return;
    }
    c.prev_sample_rate = rate;
    c.rate_changed = 1;
    sweep::request(c);
}

// A scene replaces the groups by its own single group, used by every channel.
// Its bands are loaded, and swept, only when it is newly selected.
void take_scene(peq_instance &inst, uint32_t s) {
    peq_ctrl &c = inst.ctrl;
    if (s == static_cast<uint32_t>(c.active_scene)) {
        c.scene_changed = 0;
    } else {
        c.active_scene = static_cast<int32_t>(s);
        c.scene_changed = 1;
        sweep::restart(c, scene_band_count(s));
    }
    const int32_t count = scene_band_count(s);
    c.group_count = 1;
    c.band_count[0] = count;
    std::fill(std::begin(c.band_count) + 1, std::end(c.band_count), 0);
    c.group_map = 0;
    if (c.scene_changed == 1) {
        for (int32_t b = 0; b < count; ++b) inst.band_cur[0][b] = scene_row(s, b);
    }
}

// The number of nonzero counts decides how many groups are in use, and the
// first that many counts are taken as they stand, zeros included.
void take_custom_bands(peq_instance &inst, const peq_frame_params &p) {
    peq_ctrl &c = inst.ctrl;
    const auto groups = static_cast<int32_t>(std::count_if(
        std::begin(p.band_count), std::end(p.band_count), [](int32_t n) { return n != 0; }));
    c.group_count = groups;
    for (int32_t g = 0; g < PEQ_MAX_GROUPS; ++g) c.band_count[g] = g < groups ? p.band_count[g] : 0;
    for (int32_t g = 0; g < PEQ_MAX_GROUPS; ++g)
        for (int32_t b = 0; b < band_end(c, g); ++b) inst.band_cur[g][b] = p.bands[g][b];
    // The custom groups have replaced the scene's group, so the instance no
    // longer holds a scene: selecting one afterwards loads it and sweeps it
    // as a new selection.
    c.active_scene = 0;
}

// A pending sweep counts down the active bands ahead of its cursor. When a
// frame changes the band configuration under it, that count no longer fits
// and the sweep could stay pending for ever, keeping every frame a bypass
// frame; so the sweep starts again over the new configuration.
void restart_sweep_if_reconfigured(peq_ctrl &c, const band_config &before) {
    if (c.sweep_done != 0 || same_config(before, config_of(c))) return;
    sweep::restart(c, active_band_total(c));
}

// Bytes of `frames` frames at bits_per_sample / 8 bytes a sample (the
// division truncating), never more than the buffer holds.
std::size_t frame_bytes_within(int64_t frames, int32_t channels, int32_t bits_per_sample,
                               std::size_t capacity) {
    const int64_t width = bits_per_sample / 8;
    if (frames <= 0 || channels <= 0 || width <= 0) return 0;
    // Every factor is at least 1, so limiting each partial product to the
    // capacity gives the same result as limiting the whole product.
    const auto cap = static_cast<int64_t>(capacity);
    int64_t n = std::min(frames, cap) * channels;
    n = std::min(n, cap) * width;
    return static_cast<std::size_t>(std::min(n, cap));
}

// Entering zero-phase mode: the block filter starts from silence, and the
// bands are halved because the block is filtered twice, forward and back.
// Only the change from off to exactly 1 does this. The history is cleared
// too: after an earlier zero-phase period it still holds that period's last
// frame, which the first block would otherwise replay.
void switch_on_zero_phase(peq_instance &inst) {
    const peq_ctrl &c = inst.ctrl;
    // The work block holds two frames, the history and overlap buffers one.
    std::memset(&inst.work_buf, 0,
                frame_bytes_within(int64_t{2} * c.frame_len, c.channel_count, c.bits_per_sample,
                                   sizeof inst.work_buf));
    const std::size_t one_frame = frame_bytes_within(c.frame_len, c.channel_count,
                                                     c.bits_per_sample, sizeof inst.overlap_buf);
    static_assert(sizeof inst.history_buf == sizeof inst.overlap_buf);
    std::memset(&inst.history_buf, 0, one_frame);
    std::memset(&inst.overlap_buf, 0, one_frame);
    for (int32_t g = 0; g < PEQ_MAX_GROUPS; ++g)
        for (int32_t b = 0; b < band_end(c, g); ++b)
            inst.band_cur[g][b].gain = zero_phase_entry_gain(inst.band_cur[g][b].gain);
}

// Every active band whose settings differ from those last seen is designed
// at once. One changed band keeps the frame filtered; two or more make it a
// bypass frame; none leaves coef_changed as the previous frame left it.
// Most frames change nothing, so a group whose active bands all match their
// last-seen settings (compfilpara compares the whole record) is passed over
// with one comparison.
static_assert(sizeof(peq_band) == 4 * sizeof(int32_t),
              "four fields and no padding: bytes compare as fields");
void design_changed_bands(peq_instance &inst) {
    peq_ctrl &c = inst.ctrl;
    int32_t designed = 0;
    for (int32_t g = 0; g < PEQ_MAX_GROUPS; ++g) {
        const int32_t end = band_end(c, g);
        // An inactive band misses a pending sweep's designs for the new
        // rate; forgetting its last-seen settings makes this step design it
        // when it becomes active again.
        if (c.sweep_done == 0)
            std::fill(std::begin(inst.band_prev[g]) + end, std::end(inst.band_prev[g]), peq_band{});
        const std::size_t bytes = sizeof(peq_band) * static_cast<std::size_t>(end);
        if (std::memcmp(inst.band_cur[g], inst.band_prev[g], bytes) == 0) continue;
        for (int32_t b = 0; b < end; ++b) {
            if (compfilpara(inst.band_cur[g][b], inst.band_prev[g][b]) == 0) {
                ++designed;
                generate_coef(c.sample_rate, &inst.band_cur[g][b], &inst.coef[g][b]);
                c.coef_changed = 1;
            }
            inst.band_prev[g][b] = inst.band_cur[g][b];
        }
    }
    if (designed == 1) c.coef_changed = 0;
}

// Channels above channel_count keep their volume words.
void take_volumes(peq_ctrl &c, const peq_frame_params &p) {
    const int32_t channels = std::min(c.channel_count, int32_t{PEQ_MAX_CHANNELS});
    for (int32_t ch = 0; ch < channels; ++ch) c.channel_volume[ch] = p.channel_volume[ch];
}

}  // namespace
}  // namespace peq::control

extern "C" void updadte(peq_instance *inst, const peq_frame_params *params) {
    using namespace peq::control;
    peq_ctrl &c = inst->ctrl;
    const peq_frame_params &p = *params;

    copy_frame_settings(c, p);
    c.master_gain_db = clamped_master_gain(p.master_gain);
    take_sample_rate(c, p.sample_rate);

    const band_config before = config_of(c);
    const auto s = static_cast<uint32_t>(p.scene_select);
    if (is_scene_number(s)) {
        take_scene(*inst, s);
    } else {
        take_custom_bands(*inst, p);
    }
    restart_sweep_if_reconfigured(c, before);

    if (c.zero_phase == 0 && p.zero_phase == 1) switch_on_zero_phase(*inst);
    c.zero_phase = p.zero_phase;

    design_changed_bands(*inst);
    take_volumes(c, p);
}
