// The JSON config reader. Every problem is reported with its JSON path;
// syntax errors with line and column.
#include <climits>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "checks.hpp"
#include "peq_settings/convert.hpp"
#include "peq_settings/settings.hpp"

namespace peq_settings {

namespace {

using nlohmann::json;

// Reads a JSON config into Settings and collects its problems instead of stopping at the first.
// read_config parses the text and passes the value to read_config_value, which runs Reader::top
// over it; top descends into groups and bands and lengthens the JSON path on the way, so each
// error names its place. The Reader writes straight into the caller's Result through a reference.
// Only a Result free of errors goes on to convert_sources.
struct Reader {
    Result &r;
    std::string file;
    bool cookbook = false;  // "definition": "cookbook": bands in the cookbook's terms

    // An empty path means the whole config and is shown as "/". Line and column stay 0, because a
    // parsed JSON value no longer knows them.
    Location at(const std::string &path) const {
        return Location{file, 0, 0, path.empty() ? "/" : path};
    }
    void error(const std::string &path, std::string msg) {
        r.errors.push_back({at(path), std::move(msg)});
    }

    // The accepted text is only for the message, so it has to be kept in step with the known set
    // by hand.
    void unknown_keys(const json &obj, const std::string &path, const std::set<std::string> &known,
                      const char *accepted) {
        for (auto it = obj.begin(); it != obj.end(); ++it)
            if (!known.count(it.key()))
                error(path + "/" + it.key(),
                      "unknown key \"" + it.key() + "\"; accepted keys: " + accepted);
    }

    // False means either a missing key or a wrong type, but only the wrong type adds an error; a
    // caller that requires the key has to test contains to report it missing. On false, out keeps
    // its earlier value, so defaults survive.
    bool number(const json &obj, const std::string &key, const std::string &path, double &out) {
        const auto it = obj.find(key);
        if (it == obj.end()) return false;
        if (!it->is_number()) {
            error(path + "/" + key, "\"" + key + "\" must be a number");
            return false;
        }
        out = it->get<double>();
        return true;
    }

    // Follows the same contract as number. The bounds must fit an int, because the accepted value
    // is narrowed to one.
    bool integer(const json &obj, const std::string &key, const std::string &path, long long lo,
                 long long hi, int &out) {
        const auto it = obj.find(key);
        if (it == obj.end()) return false;
        const auto n = json_integer(*it, lo, hi);
        if (!n) {
            error(path + "/" + key, "\"" + key + "\" must be a whole number from " +
                                        std::to_string(lo) + " to " + std::to_string(hi));
            return false;
        }
        out = static_cast<int>(*n);
        return true;
    }

    void band(const json &v, const std::string &path, Group &group) {
        if (!v.is_object()) {
            error(path,
                  "a band must be an object like {\"type\": \"peak\", \"freq_hz\": 1000, "
                  "\"gain_db\": -3, \"q\": 1.4}");
            return;
        }
        unknown_keys(v, path, {"type", "freq_hz", "gain_db", "q"}, "type, freq_hz, gain_db, q");
        Band b;
        b.where = at(path + "/freq_hz");  // stream checks are about the frequency
        // Cleared by a bad field without returning at once, so one pass reports the band's other
        // fields too; the band is dropped after the last of them.
        bool ok = true;
        const auto t = v.find("type");
        if (t == v.end() || !t->is_string()) {
            error(path + "/type",
                  "missing or not a string; accepted: \"peak\", \"lowshelf\", \"highshelf\"");
            ok = false;
        } else {
            const auto s = t->get<std::string>();
            if (s == "peak")
                b.type = BandType::peak;
            else if (s == "lowshelf")
                b.type = BandType::low_shelf;
            else if (s == "highshelf")
                b.type = BandType::high_shelf;
            else {
                error(path + "/type", "unknown band type \"" + s +
                                          "\"; accepted: \"peak\", \"lowshelf\", \"highshelf\" "
                                          "(the equalizer realises no other shape)");
                ok = false;
            }
        }
        if (!number(v, "freq_hz", path, b.freq_hz)) {
            if (!v.contains("freq_hz"))
                error(path + "/freq_hz", "missing; the band's frequency in Hz");
            ok = false;
        }
        if (!number(v, "gain_db", path, b.gain_db)) {
            if (!v.contains("gain_db")) error(path + "/gain_db", "missing; the band's gain in dB");
            ok = false;
        }
        const bool q_given = number(v, "q", path, b.q);
        // number has already reported a q of the wrong type, so here the band is only dropped.
        if (!q_given && v.contains("q")) ok = false;
        if (!q_given && b.type == BandType::peak && !v.contains("q")) {
            error(path + "/q", "missing; a peaking band needs its Q (0.1 to 100)");
            ok = false;
        }
        // This default matters for shelves, which may leave q out; a peak without q has already
        // failed above.
        if (!q_given) b.q = cookbook ? butterworth_q : 0.71;
        if (!ok) return;
        if (cookbook) {
            CookbookFilter cf;
            cf.type = b.type;
            cf.freq_hz = b.freq_hz;
            cf.gain_db = b.gain_db;
            cf.width_value = b.q;
            // Conversion later overwrites the band's own frequency, gain and Q with the fitted
            // ones. This copy keeps the filter as the config gave it, and the written text lets
            // messages quote it.
            b.cookbook = cf;
            b.written = std::string(band_type_name(b.type)) + " " +
                        detail::format_number(b.freq_hz, 1) + " Hz " +
                        detail::format_db(b.gain_db) + " Q " + detail::format_number(b.q, 3);
        }
        detail::check_band(
            b, q_given,
            {at(path + "/type"), at(path + "/freq_hz"), at(path + "/gain_db"), at(path + "/q")},
            r.errors, r.warnings);
        group.bands.push_back(b);
    }

    void group(const json &v, const std::string &path, size_t index) {
        Group g;
        g.where = at(path);
        // Counted from 0 like the entries of "channel_groups", so the first unnamed group is
        // "group 0".
        g.name = "group " + std::to_string(index);
        // Added before the checks, so a malformed group still holds its place and the groups after
        // it keep their numbers.
        r.settings.groups.push_back(g);
        if (!v.is_object()) {
            error(path, "a group must be an object {\"name\": ..., \"bands\": [...]}");
            return;
        }
        unknown_keys(v, path, {"name", "bands"}, "name, bands");
        if (auto n = v.find("name"); n != v.end()) {
            if (n->is_string())
                r.settings.groups.back().name = n->get<std::string>();
            else
                error(path + "/name", "\"name\" must be a string");
        }
        const auto bands = v.find("bands");
        if (bands == v.end() || !bands->is_array()) {
            error(path + "/bands", "missing or not a list of bands");
            return;
        }
        if (bands->size() > PEQ_MAX_BANDS)
            error(path + "/bands",
                  "a group holds at most 10 bands, this one has " + std::to_string(bands->size()));
        // Bands over the limit are not read, so they add nothing beyond the one error above.
        for (size_t i = 0; i < bands->size() && i < PEQ_MAX_BANDS; ++i)
            band((*bands)[i], path + "/bands/" + std::to_string(i), r.settings.groups.back());
    }

    // A bad entry is reported and skipped while the rest are still read, so out can end up shorter
    // than the list. Order and duplicates are kept as written.
    void channel_list(const json &v, const std::string &path, std::vector<int> &out, int lo, int hi,
                      const char *what) {
        if (!v.is_array()) {
            error(path, std::string("must be a list of ") + what);
            return;
        }
        for (size_t i = 0; i < v.size(); ++i) {
            const auto n = json_integer(v[i], lo, hi);
            if (!n) {
                error(path + "/" + std::to_string(i), std::string("must be ") + what + " from " +
                                                          std::to_string(lo) + " to " +
                                                          std::to_string(hi));
                continue;
            }
            out.push_back(static_cast<int>(*n));
        }
    }

    void top(const json &v, const std::string &path) {
        auto &s = r.settings;
        if (!v.is_object()) {
            error(path, "the config must be a JSON object");
            return;
        }
        unknown_keys(v, path,
                     {"name", "description", "definition", "scene", "groups", "channel_groups",
                      "channels", "master_gain_db", "zero_phase", "max_updates"},
                     "name, description, definition, scene, groups, channel_groups, channels, "
                     "master_gain_db, zero_phase, max_updates");
        // Has to be read before "groups", because band consults the cookbook flag for the default
        // Q and for whether to keep a source filter.
        if (auto d = v.find("definition"); d != v.end()) {
            if (d->is_string() && d->get<std::string>() == "cookbook")
                cookbook = true;
            else if (!(d->is_string() && d->get<std::string>() == "library"))
                error(path + "/definition",
                      "accepted \"library\" (the equalizer's own band designs, the default) or "
                      "\"cookbook\" (the audio EQ cookbook's, as Equalizer APO, REW and CamillaDSP "
                      "use)");
        }
        if (v.contains("scene") && v.contains("groups"))
            error(path + "/scene", "give either \"scene\" or \"groups\", not both");
        if (v.contains("scene")) {
            s.scene_where = at(path + "/scene");
            integer(v, "scene", path, 1, PEQ_SCENE_COUNT, s.scene);
        }
        if (auto g = v.find("groups"); g != v.end()) {
            if (!g->is_array()) {
                error(path + "/groups", "must be a list of groups");
            } else {
                if (g->size() > PEQ_MAX_GROUPS)
                    error(path + "/groups",
                          "at most 8 groups, this config has " + std::to_string(g->size()));
                for (size_t i = 0; i < g->size() && i < PEQ_MAX_GROUPS; ++i)
                    group((*g)[i], path + "/groups/" + std::to_string(i), i);
            }
        }
        if (auto m = v.find("channel_groups"); m != v.end()) {
            // The highest group number allowed, so "groups" must have been read by now: three
            // groups allow 0 to 2. With no groups the limit is 0, not -1.
            const int last = std::max<int>(0, static_cast<int>(s.groups.size()) - 1);
            if (m->is_array() && m->size() > PEQ_MAX_CHANNELS)
                error(path + "/channel_groups", "at most 8 channels");
            else
                channel_list(*m, path + "/channel_groups", s.channel_group, 0, last,
                             "group numbers (positions in \"groups\")");
            // An accepted scene is at least 1, so it tests true here.
            if (s.scene)
                error(path + "/channel_groups", "a scene runs every channel on its one group");
        }
        if (auto c = v.find("channels"); c != v.end()) {
            s.channels_where = at(path + "/channels");
            std::vector<int> list;
            if (c->is_string() && c->get<std::string>() == "all") {
                // every channel: the default
            } else {
                channel_list(*c, path + "/channels", list, 1, PEQ_MAX_CHANNELS,
                             "channel numbers (1 is the first channel)");
                // The config counts channels from 1 and the settings from 0: [1, 3] is stored as 0
                // and 2. Entries were checked to be at least 1, so none turns negative.
                for (int &ch : list) --ch;
                s.channels = list;
            }
        }
        if (v.contains("master_gain_db")) {
            s.master_gain_where = at(path + "/master_gain_db");
            // The range check runs only on a value that was read; a wrong type has already been
            // reported.
            if (number(v, "master_gain_db", path, s.master_gain_db))
                detail::check_master_gain(s.master_gain_db, s.master_gain_where, r.errors,
                                          r.warnings);
        }
        if (auto z = v.find("zero_phase"); z != v.end()) {
            if (z->is_boolean())
                s.zero_phase = z->get<bool>();
            else
                error(path + "/zero_phase", "must be true or false");
        }
        // Zero is refused separately, with its own message, even where it lies between the two
        // limits.
        if (integer(v, "max_updates", path, limits::max_updates_low, limits::max_updates_high,
                    s.max_updates) &&
            s.max_updates == 0)
            error(path + "/max_updates", max_updates_problem(s.max_updates));
        if (!v.contains("scene") && !v.contains("groups"))
            error(path, "give \"scene\" (1 to 22) or \"groups\" (a list of band groups)");
    }
};

}  // namespace

// Only integers in the JSON sense pass: 3.0 and 1e3 are floats to nlohmann and give nullopt
// although their values are whole. Both bounds are inclusive.
std::optional<long long> json_integer(const json &value, long long lo, long long hi) {
    // nlohmann keeps integers from 0 as unsigned: those beyond LLONG_MAX
    // would turn negative through get<long long>.
    long long n = 0;
    // Asked first because is_number_integer is true for unsigned values as well, and would send
    // them through the signed branch.
    if (value.is_number_unsigned()) {
        const auto u = value.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(LLONG_MAX)) return std::nullopt;
        n = static_cast<long long>(u);
    } else if (value.is_number_integer()) {
        n = value.get<long long>();
    } else {
        return std::nullopt;
    }
    if (n < lo || n > hi) return std::nullopt;
    return n;
}

// The path is the prefix for every location reported, so a config that sits inside a larger
// document can be read with its full JSON paths; an empty one means the value is the whole
// document.
Result read_config_value(const nlohmann::json &value, const std::string &file,
                         const std::string &path, int rate, std::optional<double> max_error_db) {
    Result r;
    r.settings.source = file;
    r.settings.max_error_db = max_error_db;
    Reader{r, file}.top(value, path);
    // convert_sources changes r.settings in place and returns only its report, which append then
    // adds to the same Result. Settings with errors are left unconverted, since bands or groups
    // may be missing from them.
    if (r.ok()) append(r, convert_sources(r.settings, rate));
    return r;
}

Result read_config(std::string_view text, const std::string &file, int rate,
                   std::optional<double> max_error_db) {
    nlohmann::json v;
    // A syntax error ends the reading here: the Result then carries just the source name and that
    // one error.
    if (auto problem = parse_json_text(text, file, v)) {
        Result r;
        r.settings.source = file;
        r.errors.push_back(*problem);
        return r;
    }
    return read_config_value(v, file, "", rate, max_error_db);
}

}  // namespace peq_settings
