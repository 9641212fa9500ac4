// `peq export`: settings back to Equalizer APO or CamillaDSP, as the
// audio-EQ-cookbook values that reproduce the equalizer's curve.
#include "cmd_export.hpp"

#include <cstdio>
#include <iostream>

#include "cli_settings.hpp"
#include "numeric_options.hpp"
#include "errors.hpp"
#include "peq_settings/export.hpp"
#include "text_output.hpp"

namespace peq_tool {

void setup_subcommand_export(CLI::App &app) {
    auto opt = std::make_shared<ExportOptions>();
    auto *cmd = app.add_subcommand(
        "export", "Write settings for Equalizer APO, CamillaDSP, PipeWire, EasyEffects or miniDSP");
    cmd->add_option("SETTINGS", opt->file, "A config (JSON) or import (EQ text) file")->required();
    cmd->add_option("--format", opt->format,
                    "apo (Equalizer APO, AutoEQ, REW text), camilladsp (YAML), pipewire (a "
                    "filter-chain drop-in running the LV2 plug-in), easyeffects (a preset) or "
                    "minidsp (biquads at --rate)")
        ->required()
        ->check(CLI::IsMember({"apo", "camilladsp", "pipewire", "easyeffects", "minidsp"}));
    cmd->add_option("--rate", opt->rate,
                    with_default("Sampling rate of the equalizer the curve is taken from",
                                 PEQ_DEFAULT_SAMPLE_RATE))
        ->check(sample_rate_range());
    cmd->add_option(
           "--channels", opt->channels,
           "Channels of the stream, 1 to 8 (default: every channel the settings name, at least 2)")
        ->check(CLI::Range(1, PEQ_MAX_CHANNELS));
    cmd->add_option("-o,--output", opt->output, "The file to write ('-', the default, for stdout)");
    add_max_error_option(*cmd, opt->max_error_db);
    auto *c =
        cmd->add_flag("--config", opt->config, "Read SETTINGS as a JSON config whatever its name");
    cmd->add_flag("--import", opt->import,
                  "Read SETTINGS as an import (EQ text, or CamillaDSP YAML by its name or content) "
                  "whatever its name")
        ->excludes(c);
    cmd->callback([opt] { run_export(*opt); });
}

void run_export(const ExportOptions &opt) {
    using peq_settings::FileKind;
    const FileKind kind = opt.config   ? FileKind::config
                          : opt.import ? FileKind::import
                                       : FileKind::automatic;
    auto r = peq_settings::read_settings_file(opt.file, kind, opt.rate, opt.max_error_db);
    using peq_settings::ExportFormat;
    const ExportFormat format = opt.format == "apo"           ? ExportFormat::apo
                                : opt.format == "camilladsp"  ? ExportFormat::camilladsp
                                : opt.format == "pipewire"    ? ExportFormat::pipewire
                                : opt.format == "easyeffects" ? ExportFormat::easyeffects
                                                              : ExportFormat::minidsp;
    // An EasyEffects preset is stereo.
    const int channels = format == ExportFormat::easyeffects ? 2
                         : opt.channels                      ? opt.channels
                                        : peq_settings::export_channels(r.settings);
    peq_settings::check_stream(r.settings, opt.rate, channels, r.errors);
    print_notes(r.notes);
    print_warnings(r.warnings);
    if (!r.ok()) fail_with(r.errors, opt.file);
    // A group that only channels beyond the stream's run is not in the
    // export: said, with the count that writes it.
    for (const auto &g : peq_settings::groups_left_out(r.settings, channels))
        std::cerr << "warning: " << g.group << " is left out of a " << channels
                  << "-channel export; --channels " << g.channels_needed << " writes it\n";
    const auto e = peq_settings::export_settings(r.settings, opt.rate, format, channels);
    if (!e.errors.empty()) fail_with(e.errors, opt.file);
    print_notes(e.notes);
    write_text_output(opt.output, e.text);
    char line[160];
    std::snprintf(line, sizeof line,
                  "the exported filters follow the equalizer's bands within %.3f dB at %d Hz\n",
                  e.residual_db, opt.rate);
    // The plug-in runs the record itself, at whatever rate PipeWire runs.
    if (format != ExportFormat::pipewire) std::cerr << line;
    if (opt.output != "-") std::cerr << "wrote " << opt.output << "\n";
}

}  // namespace peq_tool
