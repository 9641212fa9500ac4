// `peq fit`: bands for a target curve (AutoEQ's GraphicEQ.txt, a CSV or REW
// text of frequency and dB), written as a JSON config of the equalizer's
// own band definitions.
#include "cmd_fit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli_settings.hpp"
#include "numeric_options.hpp"
#include "errors.hpp"
#include "peq_settings/convert.hpp"
#include "peq_settings/target.hpp"
#include "text_output.hpp"

namespace peq_tool {

namespace {

// Turns target curves into bands, one group per target, and writes them as one JSON config.
// run_fit first settles which channels belong to which target, then reads, parses and fits each
// file in turn, stopping at the first that fails or misses the error limit. The config is written
// last, so a failed target leaves no output from this command. Target and group share one index:
// the position in opt.targets is also the position in "groups" and the value held in group_of.
// Reports go to stderr, which leaves stdout to the JSON when the output is '-'.
std::string base_name(const std::string &path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The band record holds tenths, the config plain units: fc 10000 becomes 1000.0 Hz, gain -35
// becomes -3.5 dB. Q is written for peaks alone.
nlohmann::ordered_json band_json(const peq_band &b) {
    nlohmann::ordered_json j;
    j["type"] = band_type_name(static_cast<peq_settings::BandType>(b.type));
    j["freq_hz"] = b.fc / 10.0;
    j["gain_db"] = b.gain / 10.0;
    if (b.type == PEQ_BAND_PEAK) j["q"] = b.q / 10.0;
    return j;
}

}  // namespace

void setup_subcommand_fit(CLI::App &app) {
    // CLI11 keeps references to these fields and fills them while parsing, after this function has
    // returned. The callback's copy of the shared_ptr keeps them alive until then.
    auto opt = std::make_shared<FitOptions>();
    auto *cmd = app.add_subcommand("fit", "Fit bands to target curves and write them as a config");
    cmd->add_option("TARGET", opt->targets,
                    "Target curve: AutoEQ GraphicEQ.txt, or CSV / REW text of frequency and dB; "
                    "one per group")
        ->required();
    cmd->add_option("--bands", opt->bands, "Bands per group, at most 10 (default 10)")
        ->check(CLI::Range(1, PEQ_MAX_BANDS));
    cmd->add_option(
           "--rate", opt->rate,
           with_default("Sampling rate the bands are designed for", PEQ_DEFAULT_SAMPLE_RATE))
        ->check(sample_rate_range());
    cmd->add_option(
        "--channel", opt->channels,
        "Channels of each target, from 1: e.g. 1 or 1,2 or all; once per target (default: all for "
        "one target, else the first target on channel 1, the second on 2, ...)");
    add_max_error_option(*cmd, opt->max_error_db);
    cmd->add_option("-o,--output", opt->output, "The config to write ('-' for stdout)")->required();
    cmd->callback([opt] { run_fit(*opt); });
}

void run_fit(const FitOptions &opt) {
    const size_t n = opt.targets.size();
    if (n > PEQ_MAX_GROUPS)
        throw UsageError("at most 8 targets: the equalizer runs at most 8 groups");
    // Without --channel the assignment is derived below; with it, the counts must match, because
    // opt.channels[t] is read for each target t.
    if (!opt.channels.empty() && opt.channels.size() != n)
        throw UsageError("give --channel once per target (" + std::to_string(n) + " target" +
                         (n == 1 ? "" : "s") + ", " + std::to_string(opt.channels.size()) +
                         " --channel)");
    // Indexed by channel from 0, it holds the index of the target that channel follows, or -1
    // while no target has claimed it.
    std::vector<int> group_of(PEQ_MAX_CHANNELS, -1);
    for (size_t t = 0; t < n; ++t) {
        // Channel numbers are counted from 1 on the command line and from 0 here. With two targets
        // and no --channel, target 0 gets index 0 (channel 1) and target 1 gets index 1 (channel
        // 2).
        const std::vector<int> chans =
            opt.channels.empty()
                ? (n == 1 ? parse_channel_list("all") : std::vector<int>{static_cast<int>(t)})
                : parse_channel_list(opt.channels[t]);
        for (int c : chans) {
            // Only a claim by a different target is a conflict; the same target naming a channel
            // twice passes.
            if (group_of[static_cast<size_t>(c)] >= 0 &&
                group_of[static_cast<size_t>(c)] != static_cast<int>(t))
                throw UsageError("channel " + std::to_string(c + 1) + " is given to two targets");
            group_of[static_cast<size_t>(c)] = static_cast<int>(t);
        }
    }

    nlohmann::ordered_json config;
    config["name"] = "fitted to " + base_name(opt.targets[0]) + (n > 1 ? " and others" : "");
    config["description"] = "peq fit at " + std::to_string(opt.rate) + " Hz";
    nlohmann::ordered_json groups = nlohmann::ordered_json::array();
    // Starting at 0 means a curve that only cuts leaves it at 0 and prints no note.
    double largest_boost = 0;
    for (const auto &path : opt.targets) {
        std::string text;
        if (auto problem = peq_settings::read_settings_text(path, text))
            throw Failure(problem->str());
        peq_settings::TargetCurve curve;
        std::vector<peq_settings::Diagnostic> errors;
        if (!peq_settings::parse_target(text, path, curve, errors)) fail_with(errors, path);
        // The fitter sees the target as a function of frequency, so the curve's own points need
        // not lie where the fit looks. The lambda borrows curve, which lives until the end of this
        // pass.
        const auto fit =
            peq_settings::fit_target([&](double f) { return curve.at(f); }, opt.bands, opt.rate);
        nlohmann::ordered_json g;
        g["name"] = base_name(path);
        g["bands"] = nlohmann::ordered_json::array();
        for (const auto &b : fit.bands) g["bands"].push_back(band_json(b));
        groups.push_back(g);
        for (double db : curve.gain_db) largest_boost = std::max(largest_boost, db);
        char line[256];
        std::snprintf(
            line, sizeof line,
            "%s: %zu band%s, largest error %.2f dB, RMS %.2f dB from 20 Hz to %.0f Hz at %d Hz\n",
            path.c_str(), fit.bands.size(), fit.bands.size() == 1 ? "" : "s", fit.max_error_db,
            fit.rms_error_db, peq_settings::fit_top_hz(opt.rate), opt.rate);
        std::cerr << line;
        const double limit =
            opt.max_error_db.value_or(peq_settings::limits::default_target_error_db);
        // Written as a negated <= so that a NaN error is refused too; a plain > would let it
        // through.
        if (!(fit.max_error_db <= limit)) {
            std::snprintf(line, sizeof line,
                          "%s cannot be followed with %d band%s: the largest error %.2f dB is "
                          "above the %.2f dB accepted; smooth the curve, give more bands, or raise "
                          "the limit with --max-error",
                          path.c_str(), opt.bands, opt.bands == 1 ? "" : "s", fit.max_error_db,
                          limit);
            throw Failure(line);
        }
    }
    config["groups"] = groups;
    // Channels outside every target stay unfiltered.
    nlohmann::ordered_json map = nlohmann::ordered_json::array(),
                           enabled = nlohmann::ordered_json::array();
    bool all = true;
    // Two targets on their default channels give group_of 0, 1, -1, ... and so a map of 0, 1, 0,
    // ... and enabled channels 1, 2. The 0 of an unclaimed channel is a filler: leaving it out of
    // "channels" is what keeps it unfiltered. The map holds groups counted from 0, the list
    // channels counted from 1.
    for (int c = 0; c < PEQ_MAX_CHANNELS; ++c) {
        const int g = group_of[static_cast<size_t>(c)];
        map.push_back(std::max(g, 0));
        if (g >= 0) enabled.push_back(c + 1);
        all &= g >= 0;
    }
    // Both keys are left out where they would say nothing: the map with a single group, the
    // channel list when each channel has a target.
    if (n > 1) config["channel_groups"] = map;
    if (!all) config["channels"] = enabled;
    config["master_gain_db"] = 0.0;
    // Anything above 0.05 rounds to at least 0.1, so the note cannot read "+0 dB"; 4.26 is shown
    // as 4.3. The figure comes from the target's points, not from the fitted bands.
    if (largest_boost > 0.05)
        std::cerr << "note: the target boosts by up to +" << std::round(largest_boost * 10) / 10
                  << " dB; the equalizer's 6 dB of headroom covers boosts up to +6 dB\n";
    // Names come from file names, which are bytes: invalid UTF-8 becomes U+FFFD.
    write_text_output(
        opt.output,
        config.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
    if (opt.output != "-") std::cerr << "wrote " << opt.output << "\n";
}

}  // namespace peq_tool
