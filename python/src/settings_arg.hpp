// The settings a caller gives, resolved as the peq tool resolves
// --scene, --config and --import with their overrides: by the settings
// library, with its messages. No Python here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "peq_settings/settings.hpp"

namespace peq_python {

struct SettingsRequest {
    enum class Kind { none, scene, config_text, file_or_text } kind = Kind::none;
    int scene = 0;
    std::string text;  // a config's JSON, or a path or an import's text
    std::string
        kind_hint;  // "config" or "import": read the file so; empty: by its name and content
    std::optional<double> master_gain_db, max_error_db;
    bool zero_phase = false;
    std::optional<long long> max_updates;
    std::optional<std::string> channels;  // "1,2", "1-4", "all"
};

// The settings at `rate` (imports and cookbook configs fitted there). A
// problem is a BadValue with the tool's message; warnings and notes are
// appended as the tool says them.
peq_settings::Settings resolve_settings(const SettingsRequest &request, int rate,
                                        std::vector<std::string> &warnings);

}  // namespace peq_python
