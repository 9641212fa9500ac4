// A PipeWire filter-chain drop-in that runs the equalizer's LV2 plug-in as a
// virtual sink. Each channel gets a mono instance with its own group's bands
// as control values (the record's values, which the plug-in rounds to the
// same record), so that left and right may differ; every instance carries
// the master gain, zero-phase mode and scene, so all channels keep the same
// level and latency. Where the settings deliver a preamp (an import's), a
// gain after the plug-in undoes the gain stage's headroom and steps, as
// `peq process` does.
#include <algorithm>
#include <cmath>

#include "export_formats.hpp"
#include "peq_lv2_ports.h"
#include "peq_settings/levels.hpp"

namespace peq_settings {

namespace {

// PipeWire's names of the speaker positions in the WAVE order of channels.
const char *const positions[PEQ_MAX_CHANNELS] = {"FL", "FR", "FC", "LFE", "RL", "RR", "SL", "SR"};

std::string position_list(int channels) {
    if (channels == 1) return "[ MONO ]";
    std::string s = "[";
    for (int c = 0; c < channels; ++c) s += std::string(" ") + positions[c];
    return s + " ]";
}

std::string control_value(int control, double value) {
    return "\"" + std::string(peq_lv2_control(control).symbol) + "\" = " + fmt("%.10g", value);
}

// The band's values as the plug-in's controls, or the control that cannot
// hold them.
std::string band_controls(const peq_band &b, int slot, std::vector<std::string> &beyond) {
    const int at = PEQ_LV2_BAND_FIRST + 4 * slot;
    const double values[4] = {static_cast<double>(b.type + 1), b.fc / 10.0, b.gain / 10.0,
                              b.q / 10.0};
    std::string s;
    for (int k = 0; k < 4; ++k) {
        // A shelf's Q is fixed: the plug-in ignores its control.
        if (k == PEQ_LV2_BAND_Q && b.type != PEQ_BAND_PEAK) continue;
        const peq_lv2_control_desc d = peq_lv2_control(at + k);
        if (values[k] < d.min - 1e-9 || values[k] > d.max + 1e-9)
            beyond.push_back(std::string(d.name) + " " + fmt("%g", values[k]) +
                             " (the plug-in takes " + fmt("%g", d.min) + " to " + fmt("%g", d.max) +
                             ")");
        s += " " + control_value(at + k, values[k]);
    }
    return s;
}

}  // namespace

Exported pipewire_export(const Settings &s, int channels, const std::vector<RecordGroup> &groups) {
    Exported e;
    const int32_t mg = to_tenths(s.master_gain_db);
    const double library_db = master_gain_applied_db(mg);
    // An import delivers its preamp: the gain stage's level brought to it
    // by one factor after the plug-in, rounded to the 2^-20 steps in which
    // `peq process` applies it.
    const bool preamp = s.master_gain_is_preamp;
    const double after =
        std::round(std::pow(10.0, (s.master_gain_db - library_db) / 20.0) * 1048576.0) / 1048576.0;
    std::string out;
    out +=
        "# PipeWire filter-chain drop-in exported by peq from " + printable_utf8(s.source) + ".\n";
    out +=
        "# Copy it to ~/.config/pipewire/pipewire.conf.d/ and restart PipeWire: it adds the sink\n";
    out += "# \"peq equalizer\" (node effect_input.peq), which plays through the default output.\n";
    out += "# Each channel runs a mono instance of the LV2 plug-in " PEQ_LV2_URI_MONO
           " with its own\n";
    out += "# bands (LV2_PATH must reach the bundle peq.lv2 if it is not installed system-wide).\n";
    out += "# The gain stage applies " + fmt("%+.2f", library_db) + " dB for the master gain " +
           fmt("%+.1f", mg / 10.0) + " dB (clamped to " + master_gain_range_text() +
           ", 6 dB of headroom, 0.5 dB steps)";
    out += preamp
               ? ";\n# a gain of " + fmt("%.8f", after) + " after it delivers the file's preamp " +
                     preamp_text(s.master_gain_db, 1) + " dB.\n"
               : ".\n";
    if (s.zero_phase) {
        // Measured in PipeWire 0.3.65: no drop-in setting brings the plug-in's
        // latency into the sink's (filter-chain's streams refuse a
        // ProcessLatency; latency.internal.* is read by device nodes only).
        const int latency = PEQ_LV2_ZERO_PHASE_LATENCY;
        out += "# Zero phase: the plug-in delays the sound by " + std::to_string(latency) +
               " samples (" + fmt("%.1f", latency * 1000.0 / 48000) +
               " ms at 48 kHz) and reports it on its latency port.\n";
        out +=
            "# PipeWire 0.3.65 does not pass it on: filter-chain reads no plug-in's latency port "
            "and\n";
        out +=
            "# its streams refuse a ProcessLatency, so the sink's reported latency leaves it out; "
            "where\n";
        out += "# sound must meet a picture, a player's audio delay makes it up.\n";
    }
    std::string nodes, links, inputs, outputs;
    std::vector<std::string> beyond;
    for (int c = 0; c < channels; ++c) {
        const std::string name = "peq_" + std::to_string(c + 1);
        std::string controls = control_value(PEQ_LV2_SCENE, s.scene) + " " +
                               control_value(PEQ_LV2_MASTER_GAIN, mg / 10.0) + " " +
                               control_value(PEQ_LV2_ZERO_PHASE, s.zero_phase ? 1 : 0);
        // A channel of no group (a disabled one) runs no bands: the gain
        // stage and the latency only, as the library treats it.
        for (const auto &g : groups) {
            if (s.scene || std::find(g.channels.begin(), g.channels.end(), c) == g.channels.end())
                continue;
            for (size_t k = 0; k < g.bands.size(); ++k)
                controls += band_controls(g.bands[k], static_cast<int>(k), beyond);
        }
        nodes += "          { type = lv2 name = " + name +
                 " plugin = \"" PEQ_LV2_URI_MONO "\"\n            control = { " + controls +
                 " } }\n";
        inputs += " \"" + name + ":in_1\"";
        if (preamp) {
            const std::string level = "level_" + std::to_string(c + 1);
            // PipeWire's mixer (0.3.65) copies a lone input without its gain:
            // the samples enter twice at half the gain, which floats halve
            // and add up exactly.
            const std::string half = fmt("%.17g", after / 2);
            nodes += "          { type = builtin name = " + level +
                     " label = mixer control = { \"Gain 1\" = " + half + " \"Gain 2\" = " + half +
                     " } }\n";
            for (const char *in : {"In 1", "In 2"})
                links += "          { output = \"" + name + ":out_1\" input = \"" + level + ":" +
                         in + "\" }\n";
            outputs += " \"" + level + ":Out\"";
        } else {
            outputs += " \"" + name + ":out_1\"";
        }
    }
    for (const auto &b : beyond)
        e.errors.push_back({{},
                            "the LV2 plug-in cannot run the band's " + b +
                                ": export to another format, or change the band"});
    out += "context.modules = [\n  { name = libpipewire-module-filter-chain\n    args = {\n";
    out += "      node.description = \"peq equalizer\"\n      media.name = \"peq equalizer\"\n";
    out += "      filter.graph = {\n        nodes = [\n" + nodes + "        ]\n";
    if (!links.empty()) out += "        links = [\n" + links + "        ]\n";
    out += "        inputs = [" + inputs + " ]\n        outputs = [" + outputs + " ]\n      }\n";
    out += "      audio.channels = " + std::to_string(channels) +
           "\n      audio.position = " + position_list(channels) + "\n";
    out += "      capture.props = { node.name = \"effect_input.peq\" media.class = Audio/Sink }\n";
    out += "      playback.props = { node.name = \"effect_output.peq\" node.passive = true }\n";
    out += "    }\n  }\n]\n";
    e.text = out;
    return e;
}

}  // namespace peq_settings
