#include "cli_settings.hpp"

#include <cctype>
#include <cstdio>
#include <iostream>
#include <map>

#include "errors.hpp"
#include "numeric_options.hpp"
#include "settings_overrides.hpp"
#include "peq_host.h"
#include "warnings.hpp"

namespace peq_tool {

void SettingsOptions::add_to(CLI::App &app, bool stream_options) {
    auto *scene_opt = app.add_option("--scene", scene, "Use preset scene N (1 to 22)")
                          ->check(CLI::Range(1, PEQ_SCENE_COUNT));
    auto *config_opt = app.add_option("--config", config,
                                      "JSON settings file (groups of bands, channel map, ...)");
    auto *import_opt = app.add_option(
        "--import", import_file, "Equalizer APO / AutoEQ ParametricEQ.txt / REW filter export");
    scene_opt->excludes(config_opt)->excludes(import_opt);
    config_opt->excludes(import_opt);
    app.add_option("--master-gain", master_gain_db,
                   "Master gain in dB (the record's value). The library clamps it to " +
                       peq_settings::master_gain_range_text() + " and always applies a further " +
                       peq_settings::format_db(-peq_settings::limits::master_gain_headroom_db) +
                       " of headroom, in 0.5 dB steps")
        ->check(finite_in(-peq_settings::limits::master_gain_abs_db,
                          peq_settings::limits::master_gain_abs_db, "a gain in dB"));
    add_max_error_option(app, max_error_db);
    app.add_flag(
        "--zero-phase", zero_phase,
        "Zero-phase block filtering (every band runs backward and forward; one frame of latency)");
    if (stream_options) {
        app.add_option("--max-updates", max_updates,
                       "Band designs per frame while the regeneration sweep runs (-1: all at once; "
                       "default " +
                           std::to_string(PEQ_DEFAULT_MAX_UPDATES) + ")")
            ->check(max_updates_value());
        app.add_option("--channels", channels,
                       "Channels to filter, from 1: e.g. 1,2 or 1-4 or all (default all)");
    }
}

void add_max_error_option(CLI::App &app, std::optional<double> &max_error_db) {
    char help[256];
    std::snprintf(
        help, sizeof help,
        "Largest error in dB accepted where a shape is fitted: a shelf of another slope or Q than "
        "the library's S 1 (default %.1f dB) and a target curve (default %.1f dB)",
        peq_settings::limits::default_shelf_error_db,
        peq_settings::limits::default_target_error_db);
    app.add_option("--max-error", max_error_db, help)
        ->check(finite_in(0.0, peq_settings::limits::max_error_limit_db, "a limit in dB"));
}

std::vector<int> parse_channel_list(const std::string &text) {
    uint32_t mask = 0;
    if (peq_host_channel_mask(text.c_str(), &mask) != 0)
        throw UsageError("--channels '" + text + "': give " PEQ_HOST_CHANNEL_LIST_FORMS);
    std::vector<int> out;
    for (int c = 0; c < PEQ_MAX_CHANNELS; ++c)
        if ((mask >> c) & 1u) out.push_back(c);
    return out;
}

namespace {

using peq_settings::listed_at_most;

// A message with its numbers taken out: warnings of one kind share it.
std::string kind_of(const std::string &message) {
    std::string k;
    for (char c : message)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+')
            k += c;
    return k;
}

}  // namespace

// A warning that recurs on many lines of a file (a Q rounded on every
// filter) is said once, with the count and the other places.
void print_warnings(const std::vector<peq_settings::Diagnostic> &warnings) {
    std::map<std::string, std::vector<const peq_settings::Diagnostic *>> kinds;
    std::vector<std::string> order;
    for (const auto &w : warnings) {
        auto &list = kinds[kind_of(w.message)];
        if (list.empty()) order.push_back(kind_of(w.message));
        list.push_back(&w);
    }
    size_t said = 0, unsaid = 0;
    for (const auto &k : order) {
        const auto &list = kinds[k];
        if (++said > listed_at_most) {
            unsaid += list.size();
            continue;
        }
        std::string text = list.front()->str();
        if (list.size() > 1) {
            text += " (the same at " + std::to_string(list.size() - 1) + " more place" +
                    (list.size() == 2 ? "" : "s") + ":";
            for (size_t i = 1; i < list.size() && i <= 8; ++i) {
                const auto &w = list[i]->where;
                text += (i == 1 ? " " : ", ") + (w.line > 0 ? "line " + std::to_string(w.line)
                                                 : w.json_path.empty() ? w.str()
                                                                       : w.json_path);
            }
            if (list.size() > 9) text += ", ...";
            text += ")";
        }
        warn(text);
    }
    if (unsaid) warn("... and " + std::to_string(unsaid) + " more warnings of other kinds");
}

void print_notes(const std::vector<peq_settings::Diagnostic> &notes) {
    const std::string text =
        peq_settings::bounded_list(peq_settings::diagnostic_lines(notes), "\nnote: ", "notes");
    // The first line's "note: " is note()'s own.
    if (!text.empty()) note(text.substr(7));
}

void fail_with(const std::vector<peq_settings::Diagnostic> &errors, const std::string &what) {
    throw Failure(peq_settings::problems_text(errors, what));
}

peq_settings::Settings SettingsOptions::resolve(bool required, int rate) const {
    peq_settings::Settings s;
    s.source = "command line";
    if (!config.empty() || !import_file.empty()) {
        const std::string &path = config.empty() ? import_file : config;
        // --config reads JSON and --import text, whatever the file's name.
        auto r = peq_settings::read_settings_file(
            path, config.empty() ? peq_settings::FileKind::import : peq_settings::FileKind::config,
            rate, max_error_db);
        print_notes(r.notes);
        print_warnings(r.warnings);
        if (!r.ok()) fail_with(r.errors, path);
        s = r.settings;
    } else if (scene) {
        s.scene = scene;
        s.source = "scene " + std::to_string(scene);
    } else if (required) {
        throw UsageError("give the settings: --scene N (1 to 22), --config FILE or --import FILE");
    }
    SettingsOverrides overrides;
    overrides.master_gain_db = master_gain_db;
    if (master_gain_db) {
        s.master_gain_where = peq_settings::Location{"--master-gain", 0, 0, {}};
        if (*master_gain_db < peq_settings::limits::master_gain_low_db - 0.05 ||
            *master_gain_db > peq_settings::limits::master_gain_high_db + 0.05)
            warn("--master-gain " + peq_settings::format_db(*master_gain_db) +
                 " is clamped by the library to the range " +
                 peq_settings::master_gain_range_text());
    }
    if (zero_phase) overrides.zero_phase = true;
    overrides.max_updates = max_updates;
    if (!channels.empty()) {
        overrides.channels = parse_channel_list(channels);
        s.channels_where = peq_settings::Location{"--channels", 0, 0, {}};
    }
    apply_overrides(overrides, s);
    return s;
}

}  // namespace peq_tool
