// The reader of CamillaDSP configurations (YAML, as a parsed document,
// document.hpp): the filters its pipeline
// runs on each channel, as `peq export --format camilladsp` writes them and
// as users write them by hand:
//
//   filters:
//     bass:
//       type: Biquad
//       parameters: {type: Lowshelf, freq: 105, gain: 5.5, q: 0.7}
//     preamp:
//       type: Gain
//       parameters: {gain: -6.1, scale: dB}
//   pipeline:
//     - type: Filter
//       channels: [0, 1]        # CamillaDSP 3; "channel: 0" before; none: all
//       names: [preamp, bass]
//
// Biquads (camilla_filter.cpp) keep their cookbook definition and are
// fitted like Equalizer APO's filters; Gain filters add up to the master
// gain, which must be the same on every channel. Everything else the equalizer cannot realise is an
// error naming it. Channels are numbered from 0, as CamillaDSP numbers them.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "camilla_filter.hpp"
#include "checks.hpp"
#include "document.hpp"
#include "peq_settings/convert.hpp"
#include "peq_settings/settings.hpp"

namespace peq_settings {

namespace {

using detail::DocNode;

// Gathers the filters a CamillaDSP document runs on each channel and turns them into the groups,
// channel map and master gain of r.settings. read() comes first: it reads the definitions in use,
// then walks the steps, where run() adds each filter's name to a channel's list or its level to a
// channel's gain. finish() must follow, since it folds those per-channel tallies into settings.
// Problems are collected in r.errors rather than thrown, so one pass can report several of them.
struct Reader {
    Reader(Result &result, const std::string &name) : r(result), file(name) {}
    // Both references are borrowed: the result and the file name must outlive the reader.
    Result &r;
    const std::string &file;
    std::map<std::string, detail::CamillaFilter> filters;  // those that were read without error
    std::set<std::string> failed;                          // those that were reported
    // Names stay in running order, because finish() compares these lists element by element to
    // find channels that can share a group.
    std::array<std::vector<std::string>, PEQ_MAX_CHANNELS> biquads_on;  // filter names per channel
    // The sum in dB of the gains run on each channel; a channel without a Gain filter stays at 0
    // dB.
    std::array<double, PEQ_MAX_CHANNELS> gain_on{};
    // Set for a channel as soon as an active step covers it, even if that step runs no usable
    // filter; finish() takes its channel selection from here.
    std::array<bool, PEQ_MAX_CHANNELS> named{};
    // Place of the first Gain filter run; the master gain has no other place to point to when the
    // channels disagree or the level is checked.
    Location gain_where;
    bool any_gain = false;

    Location at(const DocNode &n) const { return detail::doc_location(n, file); }
    void error(const Location &where, std::string msg) {
        r.errors.push_back({where, std::move(msg)});
    }
    std::string text(const DocNode &n) const { return detail::doc_text(n); }

    // Files the definition under filters or failed, so that run() can tell a name already reported
    // from one that was never defined.
    void filter(const std::string &name, const DocNode &def) {
        detail::CamillaFilter f;
        if (detail::read_camilla_filter(name, def, file, f, r.errors, r.warnings))
            filters[name] = f;
        else
            failed.insert(name);
    }

    // Runs filter `name` on the channels of a step.
    void run(const std::string &name, const DocNode &where, const std::vector<int> &channels) {
        // The definition's own error is already in the list; a second one for each use would only
        // repeat it.
        if (failed.count(name)) return;
        const auto it = filters.find(name);
        if (it == filters.end())
            return error(at(where), "pipeline: no filter named " + name + " in filters");
        for (int c : channels) {
            // pipeline() has marked these channels already, but without a pipeline this is the
            // only place that does.
            named[static_cast<size_t>(c)] = true;
            if (it->second.kind == detail::CamillaFilter::Kind::gain) {
                // Gains in series add in dB: -6 and then +2 on one channel give -4. A name run
                // twice counts twice.
                gain_on[static_cast<size_t>(c)] += it->second.gain_db;
                if (!any_gain) gain_where = at(where);
                any_gain = true;
            } else {
                biquads_on[static_cast<size_t>(c)].push_back(name);
            }
        }
    }

    // Appends the channel numbers of a step to out, or reports the first bad entry and returns
    // false; out may then be partly filled, and the caller drops the step.
    bool channel_list(const DocNode &step, std::vector<int> &out) {
        const DocNode &one = step["channel"], &many = step["channels"];
        if (!one.defined() && !many.defined()) {
            for (int c = 0; c < PEQ_MAX_CHANNELS; ++c) out.push_back(c);
            return true;
        }
        // The older single key and the newer list go through the same range check below; if a step
        // has both, their channels are combined.
        std::vector<const DocNode *> list;
        if (one.defined()) list.push_back(&one);
        if (many.is_list())
            for (const auto &n : many.items) list.push_back(&n);
        else if (many.defined())
            return error(at(many), "pipeline: channels must be a list, as in [0, 1]"), false;
        for (const DocNode *n : list) {
            // Text that is not an integer becomes -1 and so fails the range check with the same
            // message as a number out of range.
            const int c = detail::doc_int(*n).value_or(-1);
            if (c < 0 || c >= PEQ_MAX_CHANNELS) {
                error(at(*n), "pipeline: channel \"" + text(*n) +
                                  "\" is not a channel number from 0 to 7 (CamillaDSP numbers "
                                  "channels from 0; the equalizer runs at most 8)");
                return false;
            }
            out.push_back(c);
        }
        return true;
    }

    // Runs the steps in their order. A faulty step is reported and skipped, and the ones after it
    // are still read.
    void pipeline(const DocNode &steps) {
        if (!steps.is_list()) return error(at(steps), "pipeline must be a list of steps");
        for (const auto &step : steps.items) {
            if (!step.is_map()) {
                error(at(step),
                      "pipeline: a step is a map with a type, as in {type: Filter, names: [eq]}");
                continue;
            }
            const std::string type = text(step["type"]);
            // Tested before the type, so a bypassed step of a kind the equalizer cannot run is no
            // error. Its channels are not marked as named either.
            if (text(step["bypassed"]) == "true") continue;
            if (type != "Filter") {
                error(at(step),
                      "pipeline: a " +
                          (type.empty() ? std::string("step without type") : type + " step") +
                          " cannot be realised: the equalizer runs Filter steps, each channel on "
                          "its own");
                continue;
            }
            std::vector<int> channels;
            if (!channel_list(step, channels)) continue;
            // Marked before the names are looked at: a channel whose step has an empty list or
            // only failed filters still belongs to the pipeline.
            for (int c : channels) named[static_cast<size_t>(c)] = true;
            const DocNode &names = step["names"];
            if (!names.is_list()) {
                error(at(step), "pipeline: a Filter step needs names, the list of its filters");
                continue;
            }
            for (const auto &n : names.items) run(text(n), n, channels);
        }
    }

    // Finds the names in use before reading any definition, because only those definitions are
    // read when there is a pipeline; the steps run last, as run() looks the names up in filters.
    void read(const DocNode &root) {
        if (!root.is_map())
            return error(
                Location{file, 0, 0, {}},
                "not a CamillaDSP configuration: expected a map with filters and pipeline");
        const DocNode &defs = root["filters"];
        if (!defs.is_map()) return error(at(root), "no filters: expected a map of named filters");
        // Keeps the definitions in the file's order, which the sorted map filters would lose and
        // which is the running order when there is no pipeline. The pointers refer into the
        // document.
        std::vector<std::pair<std::string, const DocNode *>> order;
        for (size_t i = 0; i < defs.keys.size(); ++i) {
            if (!defs.keys[i].is_scalar())
                return error(at(defs.keys[i]), "filters: a filter's name must be text");
            order.emplace_back(defs.keys[i].text, &defs.values[i]);
        }
        const DocNode &steps = root["pipeline"];
        std::set<std::string> used;
        if (steps.is_list())  // a bypassed step's filters are not run: not read either
            for (const auto &step : steps.items)
                if (step.is_map() && step["names"].is_list() && text(step["bypassed"]) != "true")
                    for (const auto &n : step["names"].items) used.insert(text(n));
        for (const auto &[name, def] : order) {
            // An unused filter gets a note instead of being read, so a type the equalizer cannot
            // realise does no harm there. If pipeline is present but not a list, used is empty and
            // each filter is passed over; pipeline() then reports the real problem.
            if (steps.defined() && !used.count(name)) {
                r.notes.push_back(
                    {at(*def), "filter " + name + " is not in the pipeline: ignored"});
                continue;
            }
            filter(name, *def);
        }
        if (steps.defined()) {
            pipeline(steps);
        } else {
            // Only a filters section (pasted from a configuration): every
            // filter on every channel, in the file's order.
            r.notes.push_back(
                {Location{file, 0, 0, {}}, "no pipeline: every filter runs on every channel"});
            std::vector<int> all;
            for (int c = 0; c < PEQ_MAX_CHANNELS; ++c) all.push_back(c);
            for (const auto &[name, def] : order) run(name, *def, all);
        }
    }

    // Builds the settings from the per-channel tallies: the channel selection, one group for each
    // distinct list of biquads, then the master gain.
    void finish() {
        auto &s = r.settings;
        std::vector<int> channels;
        for (int c = 0; c < PEQ_MAX_CHANNELS; ++c)
            if (named[static_cast<size_t>(c)]) channels.push_back(c);
        // Reached with an empty pipeline or with each step bypassed or rejected. The error is
        // added only if nothing else was reported, since an earlier error already explains the
        // lack of channels.
        if (channels.empty()) {
            if (r.errors.empty())
                error(Location{file, 0, 0, {}}, "the pipeline runs no Biquad or Gain filter");
            return;
        }
        // The selection is written only when it leaves channels out; with all of them named it is
        // not set.
        if (channels.size() < PEQ_MAX_CHANNELS) s.channels = channels;
        s.channels_where = Location{file, 0, 0, {}};
        // Channels running the same filters share one group.
        std::vector<std::vector<std::string>> lists;
        // Channels outside the pipeline take part too, with an empty list, so that channel_group
        // has an entry for each channel. With [bass] on channels 0 and 1 only, lists is {[bass],
        // []} and channel_group is 0, 0, 1, 1, 1, 1, 1, 1.
        for (int c = 0; c < PEQ_MAX_CHANNELS; ++c) {
            const auto &list = biquads_on[static_cast<size_t>(c)];
            // The comparison respects order: [a, b] and [b, a] make two groups.
            auto it = std::find(lists.begin(), lists.end(), list);
            if (it == lists.end()) {
                lists.push_back(list);
                Group g;
                g.where = Location{file, 0, 0, {}};
                // at() finds each name, because run() puts only names found in filters on a list.
                for (const auto &name : list) g.bands.push_back(filters.at(name).band);
                // Reported once for each distinct list, at the first band too many and with the
                // first channel that runs it. Cutting the group keeps it within the limit for the
                // code that follows.
                if (g.bands.size() > PEQ_MAX_BANDS) {
                    error(g.bands[PEQ_MAX_BANDS].where,
                          "more than 10 Biquad filters on pipeline channel " + std::to_string(c) +
                              ": a channel runs one group of at most 10 bands; remove or merge "
                              "filters");
                    g.bands.resize(PEQ_MAX_BANDS);
                }
                s.groups.push_back(g);
                // push_back may have moved the elements, so the iterator is taken anew. lists and
                // s.groups grow together, which lets one index serve both.
                it = lists.end() - 1;
            }
            const int index = static_cast<int>(it - lists.begin());
            s.channel_group.push_back(index);
            // Builds "channel 1, 2" for pipeline channels 0 and 1. Channels no step names add
            // nothing, so a group made up of them alone keeps an empty name until the loop below.
            if (named[static_cast<size_t>(c)]) {
                auto &name = s.groups[static_cast<size_t>(index)].name;
                name += (name.empty() ? "channel " : ", ") +
                        std::to_string(c + 1);  // the tool's numbering
            }
        }
        // With a single list no map is needed. The name covers all channels only if the pipeline
        // does: a lone Gain step on [0, 1] also gives one (empty) list, yet its group stays
        // "channel 1, 2".
        if (lists.size() == 1) {
            s.channel_group.clear();
            if (channels.size() == PEQ_MAX_CHANNELS) s.groups[0].name = "all channels";
        }
        for (auto &g : s.groups)
            if (g.name.empty()) g.name = "channels outside the pipeline";
        if (!any_gain) return;
        // The first named channel sets the level the others must match; channels outside the
        // pipeline are not compared. With -6 dB on [0, 1] and only a biquad on [2], channel 2
        // stands at 0 dB and the gain is refused. The tolerance absorbs rounding, as 0.1 + 0.2 and
        // 0.3 differ in the last bits.
        const double level = gain_on[static_cast<size_t>(channels.front())];
        for (int c : channels)
            if (std::fabs(gain_on[static_cast<size_t>(c)] - level) > 1e-9)
                return error(gain_where, "Gain filters give pipeline channel " +
                                             std::to_string(channels.front()) + " " +
                                             format_db(level) + " and channel " +
                                             std::to_string(c) + " " +
                                             format_db(gain_on[static_cast<size_t>(c)]) +
                                             ": the master gain is one for the whole stream");
        s.master_gain_db = level;
        s.master_gain_where = gain_where;
        detail::check_master_gain(level, gain_where, r.errors, r.warnings);
    }
};

}  // namespace

namespace detail {

namespace {

// Shared by both entry points, so a document that failed to parse also carries its source name and
// error limit.
Result empty_result(const std::string &file, std::optional<double> max_error_db) {
    Result r;
    r.settings.source = file;
    r.settings.max_error_db = max_error_db;
    return r;
}

}  // namespace

// Conversion comes last because it works on the settings that finish() fills in; it is called even
// if reading reported errors.
Result read_camilla_document(const DocNode &root, const std::string &file, int rate,
                             std::optional<double> max_error_db) {
    Result r = empty_result(file, max_error_db);
    Reader reader(r, file);
    reader.read(root);
    reader.finish();
    append(r, convert_sources(r.settings, rate));
    return r;
}

Result camilla_parse_failure(const std::string &file, int line, int column,
                             const std::string &message, std::optional<double> max_error_db) {
    Result r = empty_result(file, max_error_db);
    // A line of 0 or less means the place is unknown, so the column is dropped as well.
    r.errors.push_back(
        {Location{file, line, line > 0 ? column : 0, {}}, "invalid YAML: " + message});
    return r;
}

}  // namespace detail

}  // namespace peq_settings
