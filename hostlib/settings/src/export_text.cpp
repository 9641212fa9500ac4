// Writing Equalizer APO and CamillaDSP settings from the record.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "peq_settings/convert.hpp"
#include "peq_settings/export.hpp"
#include "peq_settings/levels.hpp"
#include "export_formats.hpp"

namespace peq_settings {

// The result is cut to 63 characters by the buffer. `f` must hold exactly one conversion, and that
// for a double, since snprintf cannot check a format passed at run time.
std::string fmt(const char *f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

namespace {

// A type that is neither peak nor low shelf comes out as a high shelf, here and in camilla_type,
// so a new BandType needs its own case in both.
const char *apo_type(BandType t) {
    return t == BandType::peak ? "PK" : t == BandType::low_shelf ? "LSC" : "HSC";
}
const char *camilla_type(BandType t) {
    return t == BandType::peak ? "Peaking" : t == BandType::low_shelf ? "Lowshelf" : "Highshelf";
}

std::string header(const Settings &s, int rate, int channels, const char *comment) {
    // The tenths serve only the remark on the gain stage below; the preamp that text_of writes
    // comes from master_gain_db itself.
    const int32_t mg = to_tenths(s.master_gain_db);
    const std::string c = comment;
    std::string h;
    h += c + " Exported by peq from " + printable_utf8(s.source) + " at " + std::to_string(rate) +
         " Hz for " + std::to_string(channels) + " channel" + (channels == 1 ? "" : "s") + ".\n";
    h += c + " Audio-EQ-cookbook values that reproduce the equalizer's bands: a peak's Q is\n";
    h += c + " the record's Q / 10^(|gain| / 40), a shelf's frequency its midpoint.\n";
    h += c + " The preamp is the one the settings give (their master gain); the device's gain\n";
    h += c + " stage applies " + fmt("%+.2f", master_gain_applied_db(mg)) +
         " dB for it: the master gain clamped to\n";
    h += c + " " + master_gain_range_text() + ", less 6 dB of headroom, in 0.5 dB steps.\n";
    return h;
}

// Declared ahead because export_settings calls it and its body stands further down; both unnamed
// namespaces are the same one within this source file.
std::string text_of(const Settings &s, int rate, ExportFormat format, int channels,
                    const std::vector<RecordGroup> &groups);

}  // namespace

// The filter as the text gives it: the printed precision.
CookbookFilter printed(const peq_band &b, int rate) {
    // The steps, 0.01 Hz, 0.1 dB and 0.0001 of width, match the %.2f, %.1f and %.4f of text_of:
    // 1234.5678 Hz becomes 1234.57 and prints as such. Change a step and its format together, or
    // the residual in export_settings is measured on a filter other than the written one.
    CookbookFilter f = cookbook_equivalent(b, rate);
    f.freq_hz = std::round(f.freq_hz * 100.0) / 100.0;
    f.gain_db = std::round(f.gain_db * 10.0) / 10.0;
    f.width_value = std::round(f.width_value * 1e4) / 1e4;
    return f;
}

Exported export_settings(const Settings &s, int rate, ExportFormat format, int channels) {
    const auto groups = record_groups(s, channels);
    Exported e;
    // The plug-in runs the record itself; miniDSP's biquads are the words.
    if (format == ExportFormat::pipewire) return pipewire_export(s, channels, groups);
    // minidsp_export measures its own residual against the words it prints, so it returns before
    // the cookbook comparison below.
    if (format == ExportFormat::minidsp) return minidsp_export(s, rate, groups);
    e.text = format == ExportFormat::easyeffects ? easyeffects_text(s, rate, groups)
                                                 : text_of(s, rate, format, channels, groups);
    // One grid serves both curves of a band, which lets them be compared index by index.
    const Grid grid = fit_grid(rate, residual_points);
    for (const auto &g : groups)
        for (const auto &b : g.bands) {
            Biquad q;
            // Without a biquad from the printed values there is nothing to compare, and the band
            // leaves the residual as it was.
            if (!cookbook_biquad(printed(b, rate), rate, q)) continue;
            const auto want = magnitude_db(record_biquad(rate, b), grid),
                       got = magnitude_db(q, grid);
            // The residual is the worst single deviation of one band, not a sum over the cascade:
            // bands off by 0.01 and 0.03 dB give 0.03.
            for (size_t i = 0; i < got.size(); ++i)
                e.residual_db = std::max(e.residual_db, std::fabs(got[i] - want[i]));
        }
    return e;
}

int export_channels(const Settings &s) {
    // At least stereo: settings that name one channel still give 2, those that name six give 6.
    return std::max(2, channels_named(s));
}

std::vector<LeftOut> groups_left_out(const Settings &s, int channels) {
    // The same settings are grouped twice, for the most channels possible and for those exported;
    // a slot found only in the first is left out. A group that keeps its slot but loses some
    // channels is not reported.
    const auto all = record_groups(s, PEQ_MAX_CHANNELS), kept = record_groups(s, channels);
    const auto in_record = groups_in_record(s);
    std::vector<LeftOut> out;
    for (const auto &g : all) {
        if (std::any_of(kept.begin(), kept.end(),
                        [&](const RecordGroup &k) { return k.slot == g.slot; }))
            continue;
        std::string name = "the scene's group";
        if (!s.scene && static_cast<size_t>(g.slot) < in_record.size()) {
            // Two steps lead to the name: the slot indexes in_record, whose entry indexes
            // s.groups. A scene, or a slot beyond in_record, keeps the general name above.
            const size_t i = static_cast<size_t>(in_record[static_cast<size_t>(g.slot)]);
            name = s.groups[i].name.empty() ? "group " + std::to_string(i + 1)
                                            : "group '" + s.groups[i].name + "'";
        }
        // Channels count from 0 in the record and from 1 in messages: {0, 2} reads "channels 1,
        // 3".
        std::string on = "channel" + std::string(g.channels.size() == 1 ? "" : "s");
        for (size_t k = 0; k < g.channels.size(); ++k)
            on += (k ? ", " : " ") + std::to_string(g.channels[k] + 1);
        // An import's groups are named by their channels already.
        name = name.rfind("group 'channel ", 0) == 0 ? "the group of " + on
                                                     : name + " (on " + on + ")";
        // The second value is the number of the group's last listed channel, counted from 1: 6 for
        // {4, 5}. back() needs a group with at least one channel.
        out.push_back({name, g.channels.back() + 1});
    }
    return out;
}

namespace {

std::string text_of(const Settings &s, int rate, ExportFormat format, int channels,
                    const std::vector<RecordGroup> &groups) {
    // Channel selections are dropped only when a single group covers the whole export. One group
    // on channel 0 of a stereo export still needs its selection, or its bands would reach channel
    // 2 as well.
    const bool one_for_all =
        groups.size() == 1 && static_cast<int>(groups[0].channels.size()) == channels;
    const std::string preamp = preamp_text(s.master_gain_db, 2);
    std::string out;
    if (format == ExportFormat::apo) {
        out = header(s, rate, channels, "#");
        // The preamp precedes the first "Channel:" line, which would otherwise restrict it to the
        // channels selected there.
        out += "Preamp: " + preamp + " dB\n";
        // Numbering runs on across the groups: after a first group of three bands, the second
        // starts at Filter 4.
        int n = 0;
        for (const auto &g : groups) {
            if (!one_for_all) {
                out += "Channel:";
                for (int c : g.channels) out += " " + std::to_string(c + 1);
                out += "\n";
            }
            for (const auto &b : g.bands) {
                const CookbookFilter f = printed(b, rate);
                out += "Filter " + std::to_string(++n) + ": ON " + apo_type(f.type) + " Fc " +
                       fmt("%.2f", f.freq_hz) + " Hz Gain " + fmt("%.1f", f.gain_db) + " dB Q " +
                       fmt("%.4f", f.width_value) + "\n";
            }
        }
        return out;
    }
    // Formats other than apo that get here are written as CamillaDSP YAML, where "#" starts a
    // comment too.
    out = header(s, rate, channels, "#");
    out += "filters:\n  peq_preamp:\n    type: Gain\n    parameters:\n      gain: " + preamp +
           "\n      scale: dB\n";
    // Each group's filter names are kept as they are defined, so that the pipeline below refers to
    // exactly those. Group and band number make them unique, as in peq_2_1.
    std::vector<std::vector<std::string>> names(groups.size());
    for (size_t gi = 0; gi < groups.size(); ++gi)
        for (size_t k = 0; k < groups[gi].bands.size(); ++k) {
            const CookbookFilter f = printed(groups[gi].bands[k], rate);
            const std::string name = "peq_" + std::to_string(gi + 1) + "_" + std::to_string(k + 1);
            names[gi].push_back(name);
            out += "  " + name +
                   ":\n    type: Biquad\n    parameters:\n      type: " + camilla_type(f.type) +
                   "\n      freq: " + fmt("%.2f", f.freq_hz) +
                   "\n      gain: " + fmt("%.1f", f.gain_db) +
                   "\n      q: " + fmt("%.4f", f.width_value) + "\n";
        }
    // The preamp step lists no channels and so acts on all of them, ahead of the groups' steps.
    out += "pipeline:\n  - type: Filter\n    names:\n      - peq_preamp\n";
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        out += "  - type: Filter\n";
        if (!one_for_all) {
            // CamillaDSP counts channels from 0, as the record does, so no 1 is added here, unlike
            // in the "Channel:" lines.
            out += "    channels: [";
            for (size_t c = 0; c < groups[gi].channels.size(); ++c)
                out += (c ? ", " : "") + std::to_string(groups[gi].channels[c]);
            out += "]\n";
        }
        out += "    names:\n";
        for (const auto &n : names[gi]) out += "      - " + n + "\n";
    }
    return out;
}

}  // namespace

}  // namespace peq_settings
