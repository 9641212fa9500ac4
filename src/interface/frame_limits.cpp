// Frame checks at the entry point. The stages trust every value, so a record
// outside the capacities would make them index past the state, band and
// buffer regions; the entry point rejects such a frame before any stage runs.
// Values the stages handle in a defined way (a sampling rate of 0, odd frame
// lengths, any mask or group map) pass.
#include "interface/frame_limits.hpp"

#include <cstdint>

namespace peq::interface {

namespace {

bool is_scene_frame(int32_t scene_select) {
    const auto s = static_cast<uint32_t>(scene_select);
    return s >= 1 && s <= PEQ_SCENE_COUNT;
}

// Custom bands are read from the record: every count must fit a group, and
// every band the intake will load must name a design the library has.
bool custom_bands_within_limits(const peq_frame_params &p) {
    int32_t groups = 0;
    for (const int32_t count : p.band_count) {
        if (count > PEQ_MAX_BANDS) return false;
        if (count != 0) ++groups;  // the first `groups` counts are taken
    }
    for (int32_t g = 0; g < groups; ++g)
        for (int32_t b = 0; b < p.band_count[g]; ++b) {
            const int32_t type = p.bands[g][b].type;
            if (type < PEQ_BAND_PEAK || type > PEQ_BAND_HIGH_SHELF) return false;
        }
    return true;
}

}  // namespace

bool frame_within_limits(const peq_frame_params &p) {
    if (p.channel_count < 1 || p.channel_count > PEQ_MAX_CHANNELS) return false;
    if (p.frame_len < 0) return false;
    if (p.frame_len > 0 && (p.in_buf == nullptr || p.out_buf == nullptr)) return false;
    if (p.zero_phase != 0 && p.frame_len > PEQ_MAX_ZERO_PHASE_FRAME) return false;
    if (!is_scene_frame(p.scene_select) && !custom_bands_within_limits(p)) return false;
    return true;
}

}  // namespace peq::interface
