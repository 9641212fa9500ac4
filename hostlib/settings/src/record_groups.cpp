// The band groups a record runs, with the channels each filters: what the
// exporters write and what the automatic preamp measures.
#include <algorithm>

#include "peq_predict/scene_access.hpp"
#include "peq_settings/settings.hpp"

namespace peq_settings {

std::vector<RecordGroup> record_groups(const Settings &s, int channels, ZeroPhaseGains gains) {
    const peq_frame_params r = to_record(s, channels, gains);
    std::vector<RecordGroup> out;
    for (int slot = 0; slot < PEQ_MAX_GROUPS; ++slot) {
        RecordGroup g;
        g.slot = slot;
        for (int c = 0; c < channels; ++c) {
            const int mapped = r.scene_select ? 0 : (r.group_map >> (3 * c)) & 7;
            if (mapped == slot && ((r.channel_mask >> c) & 1)) g.channels.push_back(c);
        }
        if (r.scene_select) {
            const auto n = static_cast<uint32_t>(r.scene_select);
            for (int32_t k = 0; k < peq::control::scene_band_count(n); ++k)
                g.bands.push_back(peq::control::scene_row(n, k));
        } else {
            g.bands.assign(r.bands[slot], r.bands[slot] + r.band_count[slot]);
        }
        if (!g.channels.empty() && !g.bands.empty()) out.push_back(g);
        if (r.scene_select) break;
    }
    return out;
}

int channels_named(const Settings &s) {
    // An import's map covers every channel, the named ones and the rest; a
    // config's only those it names.
    int n = std::max(
        1, s.channels_named > 0 ? s.channels_named : static_cast<int>(s.channel_group.size()));
    if (s.channels)
        for (int c : *s.channels) n = std::max(n, c + 1);
    return std::min(n, PEQ_MAX_CHANNELS);
}

}  // namespace peq_settings
