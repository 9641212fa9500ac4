/*
 * Turns a caller's request into one Settings value in two steps: a base, taken from a scene number
 * or from text or a file given to the matching reader, and then the overrides laid over it. Values
 * out of range and the reader's errors leave as BadValue, while notes and warnings are appended to
 * the caller's list. Input whose kind is not given is sorted by a chain of tests, so their order
 * decides which reader runs.
 */
#include "settings_arg.hpp"

#include <cmath>
#include <sys/stat.h>

#include "peq_host.h"
#include "stream.hpp"

namespace peq_python {

namespace {

using peq_settings::Diagnostic;

// As the tool fails with a settings file's problems.
[[noreturn]] void fail_with(const std::vector<Diagnostic> &errors, const std::string &what) {
    throw BadValue(peq_settings::problems_text(errors, what));
}

// Notes go in ahead of warnings and carry a prefix, because both end up as plain strings in one
// list.
void keep(const peq_settings::Result &r, std::vector<std::string> &warnings) {
    for (const auto &n : r.notes) warnings.push_back("note: " + n.str());
    for (const auto &w : r.warnings) warnings.push_back(w.str());
}

bool is_file(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// A string that names no file is settings text; one that looks like a
// file name is a file that is missing.
bool looks_like_a_path(const std::string &s) {
    // A newline or a colon settles it as text before the endings are tried: "a: b.txt" is text,
    // "b.txt" is a path.
    if (s.find('\n') != std::string::npos || s.find(':') != std::string::npos) return false;
    for (const char *ext : {".json", ".txt", ".yml", ".yaml", ".csv"})
        if (s.ends_with(ext)) return true;
    // Without a known ending a slash is enough: "presets/rock" counts as a path, "rock" as text.
    return s.find('/') != std::string::npos;
}

peq_settings::Result read_request(const SettingsRequest &q, int rate) {
    using peq_settings::FileKind;
    if (q.kind == SettingsRequest::Kind::config_text)
        return peq_settings::read_config(q.text, "settings", rate, q.max_error_db);
    // Any other hint, not just an empty one, falls back to automatic.
    const FileKind kind = q.kind_hint == "config"   ? FileKind::config
                          : q.kind_hint == "import" ? FileKind::import
                                                    : FileKind::automatic;
    // The disk is asked first, so an existing file is read whatever its name looks like. A missing
    // one that looks like a path goes to the file reader too, instead of having its name parsed as
    // settings.
    if (is_file(q.text) || looks_like_a_path(q.text))
        return peq_settings::read_settings_file(q.text, kind, rate, q.max_error_db);
    // The content decides only in the automatic case: "config" skips the test and "import" never
    // takes this branch.
    const bool config = kind == FileKind::config || (kind == FileKind::automatic &&
                                                     peq_settings::looks_like_config("", q.text));
    if (config) return peq_settings::read_config(q.text, "settings", rate, q.max_error_db);
    // Reached under the "import" hint as well; read_import takes what no earlier test claimed.
    if (peq_settings::looks_like_camilladsp("", q.text))
        return peq_settings::read_camilladsp(q.text, "settings", rate, q.max_error_db);
    return peq_settings::read_import(q.text, "settings", rate, q.max_error_db);
}

}  // namespace

peq_settings::Settings resolve_settings(const SettingsRequest &q, int rate,
                                        std::vector<std::string> &warnings) {
    namespace lim = peq_settings::limits;
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (q.max_error_db && !(*q.max_error_db >= 0 && *q.max_error_db <= lim::max_error_limit_db))
        throw BadValue("max_error: give a limit in dB from 0 to " +
                       peq_settings::format_db(lim::max_error_limit_db));
    peq_settings::Settings s;
    s.source = "arguments";
    switch (q.kind) {
        case SettingsRequest::Kind::none:
            throw BadValue(
                "give the settings: a scene number (1 to 22), a config dict or file, or an "
                "import's text or file");
        case SettingsRequest::Kind::scene:
            if (q.scene < 1 || q.scene > PEQ_SCENE_COUNT)
                throw BadValue("scene " + std::to_string(q.scene) +
                               " is out of range: accepted 1 to " +
                               std::to_string(PEQ_SCENE_COUNT));
            s.scene = q.scene;
            s.source = "scene " + std::to_string(q.scene);
            break;
        default: {
            const auto r = read_request(q, rate);
            // Kept before the errors are looked at, so the caller has the warnings even when the
            // next step throws.
            keep(r, warnings);
            if (!r.ok())
                fail_with(r.errors, q.kind == SettingsRequest::Kind::config_text ? "the config"
                                    : r.settings.source.empty()                  ? "the settings"
                                                                : r.settings.source);
            s = r.settings;
        }
    }
    if (q.master_gain_db) {
        // NaN compares false with the limit, so isfinite has to catch it.
        if (!std::isfinite(*q.master_gain_db) ||
            std::fabs(*q.master_gain_db) > lim::master_gain_abs_db)
            throw BadValue("master_gain: give a gain in dB from " +
                           peq_settings::format_db(-lim::master_gain_abs_db) + " to " +
                           peq_settings::format_db(lim::master_gain_abs_db));
        s.master_gain_db = *q.master_gain_db;
        s.master_gain_where = peq_settings::Location{"master_gain", 0, 0, {}};
        // Between the library's range and the outer limit the value is kept as given and only
        // warned about, with 0.05 dB of slack at either end.
        if (*q.master_gain_db < lim::master_gain_low_db - 0.05 ||
            *q.master_gain_db > lim::master_gain_high_db + 0.05)
            warnings.push_back("master_gain " + peq_settings::format_db(*q.master_gain_db) +
                               " is clamped by the library to the range " +
                               peq_settings::master_gain_range_text());
    }
    // Can only switch the mode on: false leaves what the base settings say.
    if (q.zero_phase) s.zero_phase = true;
    if (q.max_updates) {
        if (const auto problem = peq_settings::max_updates_problem(*q.max_updates);
            !problem.empty())
            throw BadValue("max_updates: " + problem);
        s.max_updates = static_cast<int>(*q.max_updates);
    }
    if (q.channels) {
        uint32_t mask = 0;
        if (peq_host_channel_mask(q.channels->c_str(), &mask) != 0)
            throw BadValue("channels '" + *q.channels + "': give " PEQ_HOST_CHANNEL_LIST_FORMS);
        std::vector<int> list;
        // Bit c stands for channel index c, counted from 0. Walking upwards gives an ascending
        // list without repeats: mask 0b101 becomes {0, 2}.
        for (int c = 0; c < PEQ_MAX_CHANNELS; ++c)
            if ((mask >> c) & 1u) list.push_back(c);
        s.channels = list;
        s.channels_where = peq_settings::Location{"channels", 0, 0, {}};
    }
    return s;
}

}  // namespace peq_python
