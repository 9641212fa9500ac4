// Settings back to the desktop tools: Equalizer APO text, CamillaDSP YAML
// and EasyEffects presets whose audio-EQ-cookbook values reproduce the
// equalizer's own curve (the response of the record's coefficient words)
// and its output level; miniDSP biquads of the words themselves; and a
// PipeWire filter-chain that runs the equalizer's LV2 plug-in.
#pragma once

#include <string>
#include <vector>

#include "peq_settings/settings.hpp"

namespace peq_settings {

enum class ExportFormat { apo, camilladsp, pipewire, easyeffects, minidsp };

// The settings as the equalizer runs them at `rate` on a stream of
// `channels` channels (record values; a scene's bands; every channel's
// group). A group that every channel runs is written without a channel
// list, so that it applies to whatever the program has.
struct Exported {
    std::string text;
    // Largest dB difference, over the fit range, of any exported filter (as
    // printed) from the band's coefficient words.
    double residual_db = 0.0;
    // What the format cannot hold and the user sets elsewhere (a miniDSP's
    // input gain), and why an export is refused (a band beyond the LV2
    // plug-in's controls).
    std::vector<Diagnostic> notes, errors;
};
Exported export_settings(const Settings &settings, int rate, ExportFormat format, int channels);

// The channels an export covers unless told: every channel the settings
// name, at least 2.
int export_channels(const Settings &settings);
// The groups with bands that run only on channels beyond `channels`, which
// an export for that many leaves out: "group 'centre' (on channel 3)" and
// the channel count that takes them in.
struct LeftOut {
    std::string group;
    int channels_needed = 0;
};
std::vector<LeftOut> groups_left_out(const Settings &settings, int channels);

}  // namespace peq_settings
