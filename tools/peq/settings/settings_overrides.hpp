// Changes laid over settings once they are loaded: the command line's
// (--master-gain, --zero-phase, --max-updates, --channels) and those of a
// script's events, by one rule.
#pragma once

#include <optional>
#include <vector>

#include "peq_settings/settings.hpp"

namespace peq_tool {

struct SettingsOverrides {
    std::optional<double> master_gain_db;
    std::optional<bool> zero_phase;
    std::optional<int> max_updates;
    std::optional<std::vector<int>> channels;  // 0-based
};

// Sets in `s` what `overrides` gives, and leaves the rest as it is.
void apply_overrides(const SettingsOverrides &overrides, peq_settings::Settings &s);

}  // namespace peq_tool
