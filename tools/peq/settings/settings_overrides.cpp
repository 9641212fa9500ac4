/*
 * Writes into loaded settings whichever overrides hold a value, so an explicit false or a 0 dB
 * gain still replaces the old one.
 */
#include "settings_overrides.hpp"

namespace peq_tool {

void apply_overrides(const SettingsOverrides &overrides, peq_settings::Settings &s) {
    if (overrides.master_gain_db) s.master_gain_db = *overrides.master_gain_db;
    if (overrides.zero_phase) s.zero_phase = *overrides.zero_phase;
    if (overrides.max_updates) s.max_updates = *overrides.max_updates;
    if (overrides.channels) s.channels = *overrides.channels;
}

}  // namespace peq_tool
