// The frame lengths the tool takes, checked once on the command line for the
// settings and every change of their script, before any file is opened.
#pragma once

#include "frame_limits.hpp"
#include "peq_settings/settings.hpp"
#include "script.hpp"

namespace peq_tool {

// The frame lengths of frame_limits.hpp for the settings and for those after
// each of the script's changes. Throws UsageError naming the range.
void check_frame_length(int frame_len, const peq_settings::Settings &settings,
                        const Script *script = nullptr);

}  // namespace peq_tool
