// `peq check`: validate a config or import file and explain every problem;
// for imports, how closely each record band follows the filter written.
#include "cmd_check.hpp"

#include <iostream>

#include "cli_settings.hpp"
#include "numeric_options.hpp"
#include "errors.hpp"
#include "peq_settings/convert.hpp"
#include "zero_phase_advice.hpp"

namespace peq_tool {

void setup_subcommand_check(CLI::App &app) {
    auto opt = std::make_shared<CheckOptions>();
    auto *cmd = app.add_subcommand("check", "Validate a config (JSON) or import (EQ text) file");
    cmd->add_option("FILE", opt->file, "The file to check")->required();
    cmd->add_option(
           "--rate", opt->rate,
           with_default(
               "Sampling rate the bands must fit below half of, and imports are converted at",
               PEQ_DEFAULT_SAMPLE_RATE))
        ->check(sample_rate_range());
    cmd->add_option(
           "--frame", opt->frame,
           with_default("Frame length the zero-phase advice assumes", PEQ_DEFAULT_FRAME_LEN))
        ->check(CLI::Range(2, PEQ_MAX_ZERO_PHASE_FRAME));
    add_max_error_option(*cmd, opt->max_error_db);
    auto *c =
        cmd->add_flag("--config", opt->config, "Read FILE as a JSON config whatever its name");
    cmd->add_flag("--import", opt->import,
                  "Read FILE as an import (EQ text, or CamillaDSP YAML by its name or content) "
                  "whatever its name")
        ->excludes(c);
    cmd->callback([opt] { run_check(*opt); });
}

void run_check(const CheckOptions &opt) {
    using peq_settings::FileKind;
    const FileKind kind = opt.config   ? FileKind::config
                          : opt.import ? FileKind::import
                                       : FileKind::automatic;
    auto r = peq_settings::read_settings_file(opt.file, kind, opt.rate, opt.max_error_db);
    peq_settings::check_stream(r.settings, opt.rate, PEQ_MAX_CHANNELS, r.errors);
    print_notes(r.notes);
    print_warnings(r.warnings);
    if (!r.ok()) fail_with(r.errors, opt.file);
    if (const auto advice = zero_phase_advice(r.settings, opt.rate, opt.frame); !advice.empty())
        std::cerr << "warning: " << advice << "\n";
    const auto &s = r.settings;
    std::cout << opt.file << ": valid; ";
    if (s.scene) {
        std::cout << "scene " << s.scene;
    } else {
        int active = 0;
        for (const auto &g : s.groups) active += g.bands.empty() ? 0 : 1;
        std::cout << active << " group" << (active == 1 ? "" : "s") << " with " << s.band_total()
                  << " band" << (s.band_total() == 1 ? "" : "s");
    }
    char gain[96];
    std::snprintf(gain, sizeof gain, ", master gain %+.1f dB (the gain stage applies %+.1f dB)",
                  s.master_gain_db,
                  peq_settings::master_gain_applied_db(peq_settings::to_tenths(s.master_gain_db)));
    std::cout << gain;
    if (s.zero_phase) std::cout << ", zero-phase";
    std::cout << " (checked for " << opt.rate << " Hz)\n";
    for (size_t i = 0; i < s.groups.size(); ++i) {
        const auto &g = s.groups[i];
        std::cout << "  " << (g.name.empty() ? "group " + std::to_string(i) : g.name) << ":";
        if (g.bands.empty()) std::cout << " no bands";
        std::cout << "\n";
        for (const auto &b : g.bands) {
            const auto rb = peq_settings::to_record_band(b);
            char line[160];
            const bool source = b.cookbook && b.residual_db >= 0;
            if (b.type == peq_settings::BandType::peak)
                std::snprintf(line, sizeof line, "    %-9s %9.1f Hz %+6.1f dB  Q %-*.1f",
                              band_type_name(b.type), rb.fc / 10.0, rb.gain / 10.0, source ? 12 : 1,
                              rb.q / 10.0);
            else
                std::snprintf(line, sizeof line, "    %-9s %9.1f Hz %+6.1f dB  Q 0.71 (fixed)",
                              band_type_name(b.type), rb.fc / 10.0, rb.gain / 10.0);
            std::cout << line;
            if (source) {
                std::snprintf(line, sizeof line, "  from %s: within %.3f dB", b.written.c_str(),
                              b.residual_db);
                std::cout << line;
            }
            std::cout << "\n";
        }
        if (g.residual_db >= 0) {
            char line[200];
            std::snprintf(
                line, sizeof line,
                "    %s within %.3f dB of the %s (RMS %.3f dB), 20 Hz to %.0f Hz at %d Hz\n",
                g.target ? "fit:" : "chain:", g.residual_db,
                g.target ? "target curve" : "source's cookbook curve", g.rms_db,
                peq_settings::fit_top_hz(opt.rate), opt.rate);
            std::cout << line;
        }
    }
}

}  // namespace peq_tool
