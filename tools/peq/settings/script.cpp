/*
 * Turns a JSON list of timed changes into ScriptEvents and lays them over the settings in force
 * while a stream runs. read_script gathers the problems of all events before it throws, so a
 * returned script has exactly one time per event. script_at_rate can then refit a copy for other
 * audio. The stream runner sorts events by frame_at and calls apply in that order, each event
 * building on the state the earlier ones left.
 */
#include "script.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <nlohmann/json.hpp>

#include "errors.hpp"
#include "peq_settings/convert.hpp"

namespace peq_tool {

using peq_settings::json_integer;

// Needs frame or seconds set, as seconds is dereferenced unchecked; read_script refuses events
// with neither. A time inside a frame rounds down to that frame: 2.5 s at 44100 Hz with 256-sample
// frames gives 110250 / 256 = 430.66, so frame 430.
long long ScriptEvent::frame_at(int file_rate, int frame_len) const {
    if (frame) return *frame;
    return static_cast<long long>(std::floor(*seconds * file_rate / frame_len));
}

void ScriptEvent::apply(peq_settings::Settings &s, int &record_rate) const {
    if (config) {
        // A config replaces all settings, earlier events' overrides included, but the gain in
        // force survives when the config has no path recorded for its own: after -3 dB, such a
        // config leaves -3 dB.
        const auto keep_gain = s.master_gain_db;
        s = *config;
        if (!config->master_gain_where.json_path.size()) s.master_gain_db = keep_gain;
    }
    // Comes after the config so that a scene in the same event replaces the config's; the
    // overrides come last and win over both.
    if (scene) s.scene = *scene;
    if (sample_rate) record_rate = *sample_rate;
    apply_overrides(*this, s);
}

Script read_script(const std::string &path, std::vector<std::string> &warnings, int rate) {
    // Read as every settings file is: small regular files, JSON problems
    // with their line and column.
    std::string text;
    if (auto problem = peq_settings::read_settings_text(path, text)) throw Failure(problem->str());
    nlohmann::json doc;
    if (auto problem = peq_settings::parse_json_text(text, path, doc))
        throw Failure(problem->str());
    namespace lim = peq_settings::limits;
    std::vector<std::string> errors;
    auto err = [&](const std::string &p, const std::string &m) {
        errors.push_back(path + ": " + p + ": " + m);
    };
    Script script;
    if (!doc.is_array()) {
        throw Failure(path +
                      ": /: a script is a JSON list of changes, like [{\"frame\": 0, \"scene\": "
                      "5}, {\"seconds\": 2.5, \"sample_rate\": 44100}]");
    }
    for (size_t i = 0; i < doc.size(); ++i) {
        const auto &e = doc[i];
        const std::string p = "/" + std::to_string(i);
        ScriptEvent ev;
        ev.where = path + ": " + p;
        if (!e.is_object()) {
            err(p, "each change is an object");
            // Skips the exactly-one-time check below too, so a bare number in the list yields one
            // error, not two.
            continue;
        }
        for (auto it = e.begin(); it != e.end(); ++it) {
            const std::string &k = it.key();
            const auto &v = it.value();
            const std::string kp = p + "/" + k;
            if (k == "frame") {
                if (const auto n = json_integer(v, 0, LLONG_MAX))
                    ev.frame = *n;
                else
                    err(kp, "must be a frame index from 0 to " + std::to_string(LLONG_MAX));
            } else if (k == "seconds") {
                // The type test must come first, as get<double> throws on a string or an object.
                if (v.is_number() && v.get<double>() >= 0 && v.get<double>() <= max_event_seconds)
                    ev.seconds = v.get<double>();
                else
                    err(kp, "must be a time in seconds from 0 to " +
                                std::to_string(max_event_seconds) + " (about 31 years)" +
                                (v.is_number() ? "; " + v.dump() + " is not" : ""));
            } else if (k == "scene") {
                if (const auto n = json_integer(v, 0, PEQ_SCENE_COUNT))
                    ev.scene = static_cast<int>(*n);
                else
                    err(kp, "must be 1 to 22, or 0 for the custom groups");
            } else if (k == "sample_rate") {
                if (const auto n = json_integer(v, lim::min_sample_rate, lim::max_sample_rate))
                    ev.sample_rate = static_cast<int>(*n);
                else
                    err(kp,
                        "must be a sampling rate from " + peq_settings::sample_rate_range_text());
            } else if (k == "master_gain_db") {
                if (v.is_number() && std::fabs(v.get<double>()) <= lim::master_gain_abs_db)
                    ev.master_gain_db = v.get<double>();
                else
                    err(kp,
                        "must be a gain in dB from -" +
                            std::to_string(static_cast<int>(lim::master_gain_abs_db)) + " to +" +
                            std::to_string(static_cast<int>(lim::master_gain_abs_db)) +
                            " (the library uses " + peq_settings::master_gain_range_text() + ")");
            } else if (k == "zero_phase") {
                if (v.is_boolean())
                    ev.zero_phase = v.get<bool>();
                else
                    err(kp, "must be true or false");
            } else if (k == "max_updates") {
                // The full range only sorts out non-integers; max_updates_problem judges the value
                // and must pass before the cast narrows it to int.
                const auto n = json_integer(v, LLONG_MIN, LLONG_MAX);
                if (!n)
                    err(kp, "must be -1 (the whole sweep at once) or 1 to " +
                                std::to_string(lim::max_updates_high));
                else if (const auto problem = peq_settings::max_updates_problem(*n);
                         !problem.empty())
                    err(kp, problem);
                else
                    ev.max_updates = static_cast<int>(*n);
            } else if (k == "channels") {
                // Channels are 1-based in the script and 0-based in the settings: [1, 3] becomes
                // {0, 2}. One bad entry discards the whole list, while an empty list is accepted
                // and stored.
                std::vector<int> list;
                bool ok = v.is_array();
                if (ok)
                    for (const auto &c : v) {
                        if (const auto n = json_integer(c, 1, PEQ_MAX_CHANNELS))
                            list.push_back(static_cast<int>(*n) - 1);
                        else
                            ok = false;
                    }
                if (ok)
                    ev.channels = list;
                else
                    err(kp, "must be a list of channel numbers from 1 to 8");
            } else if (k == "config") {
                auto r = peq_settings::read_config_value(v, path, kp, rate);
                for (const auto &d : r.errors) errors.push_back(d.str());
                for (const auto &d : r.warnings) warnings.push_back(d.str());
                if (r.ok()) ev.config = r.settings;
            } else {
                err(kp,
                    "unknown key; accepted: frame, seconds, scene, config, sample_rate, "
                    "master_gain_db, zero_phase, max_updates, channels");
            }
        }
        // Equal when both keys are there or neither is. It asks the JSON, not ev, so a frame of -1
        // gets its range error without a second one about a missing time.
        if (e.contains("frame") == e.contains("seconds"))
            err(p, "give exactly one of \"frame\" and \"seconds\"");
        // Events stay in file order, and one with errors can be stored because the throw below
        // then discards the script.
        script.events.push_back(ev);
    }
    if (!errors.empty()) {
        std::string msg = "the script has " + std::to_string(errors.size()) + " problem" +
                          (errors.size() == 1 ? "" : "s") + ":";
        throw Failure(msg + peq_settings::bounded_list(errors, "\n  ", "problems"));
    }
    return script;
}

Script script_at_rate(const Script &script, int rate,
                      std::vector<peq_settings::Diagnostic> &errors) {
    // Refitting a copy leaves the caller's script at its old rate. Errors are returned rather than
    // thrown, so the caller has to check them before using the result.
    Script out = script;
    for (auto &e : out.events) {
        if (!e.config || !e.config->has_source_definitions() || e.config->converted_rate == rate)
            continue;
        auto rep = peq_settings::convert_sources(*e.config, rate);
        errors.insert(errors.end(), rep.errors.begin(), rep.errors.end());
    }
    return out;
}

}  // namespace peq_tool
