// A script of timed setting changes, to simulate a device stream with scene
// switches and rate changes:
//
//   [ {"frame": 0, "scene": 5},
//     {"seconds": 2.0, "scene": 12, "master_gain_db": -3},
//     {"frame": 400, "sample_rate": 44100},
//     {"seconds": 6.5, "config": {"groups": [...]}} ]
//
// Times count library frames of the audio (or seconds of it); the changes
// take effect on the frame that starts there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "peq_settings/settings.hpp"
#include "settings_overrides.hpp"

namespace peq_tool {

// An event's master_gain_db, zero_phase, max_updates and channels are
// overrides, as the command line's are.
struct ScriptEvent : SettingsOverrides {
    std::optional<long long> frame;
    std::optional<double> seconds;
    std::string where;  // "FILE: /3" for messages
    std::optional<int> scene;
    std::optional<peq_settings::Settings> config;
    std::optional<int> sample_rate;

    long long frame_at(int file_rate, int frame_len) const;
    // Changes `s`, and the record's sampling rate when the event sets one.
    void apply(peq_settings::Settings &s, int &record_rate) const;
};

struct Script {
    std::vector<ScriptEvent> events;  // in time order
};

// The latest time a "seconds" event may give: far beyond any recording, and
// within what a frame index holds at every rate.
inline constexpr long long max_event_seconds = 1000000000;

// Reads a script file; Failure with every problem, each naming its JSON path.
// Inline configs with source definitions (cookbook bands, targets) are
// fitted at `rate`, that of the audio when it is known.
Script read_script(const std::string &path, std::vector<std::string> &warnings,
                   int rate = peq_settings::default_conversion_rate);
// The script with those configs fitted again at `rate` where they were
// fitted at another; the conversion's errors are appended to `errors`.
Script script_at_rate(const Script &script, int rate,
                      std::vector<peq_settings::Diagnostic> &errors);

}  // namespace peq_tool
