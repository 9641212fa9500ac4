// The settings options shared by `process` and `response`: where the bands
// come from (--scene, --config, --import) and the overrides of the command
// line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "peq_settings/settings.hpp"

namespace peq_tool {

struct SettingsOptions {
    int scene = 0;
    std::string config, import_file;
    std::optional<double> master_gain_db;
    bool zero_phase = false;
    std::optional<int> max_updates;
    std::optional<double> max_error_db;
    std::string channels;

    void add_to(CLI::App &app, bool stream_options);
    // Loads the settings file, applies the overrides and prints the
    // warnings to stderr. Failure with every problem of the file. Source
    // definitions (imports, cookbook configs) are fitted at `rate`.
    peq_settings::Settings resolve(bool required,
                                   int rate = peq_settings::default_conversion_rate) const;
};

// --max-error DB: the largest error accepted where a shape is fitted (a
// shelf of another slope than the library's, a target curve).
void add_max_error_option(CLI::App &app, std::optional<double> &max_error_db);

// "1,2", "1-4,7", "all" (channels numbered from 1) to 0-based indices.
std::vector<int> parse_channel_list(const std::string &text);

// Failure listing the errors of a settings file: the first ones and the
// count of the rest.
[[noreturn]] void fail_with(const std::vector<peq_settings::Diagnostic> &errors,
                            const std::string &what);
void print_warnings(const std::vector<peq_settings::Diagnostic> &warnings);
void print_notes(const std::vector<peq_settings::Diagnostic> &notes);

}  // namespace peq_tool
