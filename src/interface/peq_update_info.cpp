// The report: a copy of the control block and the band table as the frame
// left them. Words 13..20 belong to the host and are not touched.
#include <cstring>

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

extern "C" void peq_update_info(const peq_instance *inst, peq_frame_info *info) {
    const peq_ctrl &c = inst->ctrl;
    std::memcpy(info->channel_volume, c.channel_volume, sizeof info->channel_volume);
    info->passthru_b = c.passthru_b;
    info->passthru_a = c.passthru_a;
    info->sample_rate = c.sample_rate;
    info->total_samples = static_cast<int32_t>(static_cast<uint32_t>(c.frame_len) *
                                               static_cast<uint32_t>(c.channel_count));
    info->info_tag = PEQ_INFO_TAG;
    std::memcpy(info->band_count, c.band_count, sizeof info->band_count);
    std::memcpy(info->reserved30, c.reserved16, sizeof info->reserved30);
    std::memcpy(info->bands, inst->band_cur, sizeof info->bands);
    info->group_map = c.group_map;
}
