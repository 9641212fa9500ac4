// The settings model: locations, shared checks, reading a file of either
// kind, stream checks and the conversion to the frame record.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "checks.hpp"
#include "peq_predict/master_gain.hpp"
#include "peq_host.h"
#include "peq_settings/convert.hpp"
#include "peq_settings/settings.hpp"

namespace peq_settings {

std::string Location::str() const {
    std::string s = file.empty() ? std::string("<settings>") : file;
    if (line > 0) {
        s += ":" + std::to_string(line);
        if (column > 0) s += ":" + std::to_string(column);
    } else if (!json_path.empty()) {
        s += ": " + json_path;
    }
    return s;
}

const char *band_type_name(BandType type) {
    switch (type) {
        case BandType::peak:
            return "peak";
        case BandType::low_shelf:
            return "lowshelf";
        case BandType::high_shelf:
            return "highshelf";
    }
    return "?";
}

double max_gain_db(BandType type) {
    return type == BandType::peak ? limits::max_peak_gain_db : limits::max_shelf_gain_db;
}

int Settings::band_total() const {
    int n = 0;
    for (const auto &g : groups) n += static_cast<int>(g.bands.size());
    return n;
}

// The lead goes before every item, the first included, so a caller that passes "\n" drops the
// first character of a nonempty result. An empty list gives an empty string. With two items over
// listed_at_most the last entry reads "... and 2 more" and the noun in `what`.
std::string bounded_list(const std::vector<std::string> &items, const std::string &lead,
                         const std::string &what) {
    std::string out;
    for (size_t i = 0; i < items.size() && i < listed_at_most; ++i) out += lead + items[i];
    if (items.size() > listed_at_most)
        out += lead + "... and " + std::to_string(items.size() - listed_at_most) + " more " + what;
    return out;
}

std::vector<std::string> diagnostic_lines(const std::vector<Diagnostic> &list) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const auto &d : list) out.push_back(d.str());
    return out;
}

std::string problems_text(const std::vector<Diagnostic> &errors, const std::string &what) {
    return what + " has " + std::to_string(errors.size()) + " problem" +
           (errors.size() == 1 ? "" : "s") + ":" +
           bounded_list(diagnostic_lines(errors), "\n  ", "problems");
}

// A single problem is returned as its bare text, without a heading or indent. With several, the
// heading makes msg nonempty, so each problem starts its own line. Unlike problems_text, the list
// is not cut at listed_at_most.
std::string stream_problems_text(const std::vector<Diagnostic> &errors) {
    std::string msg =
        errors.size() == 1 ? "" : std::to_string(errors.size()) + " problems with the settings:";
    for (const auto &d : errors) msg += (msg.empty() ? "" : "\n  ") + d.str();
    return msg;
}

// One user limit, max_error_db, overrides both this and the target fit's limit; only the defaults
// differ.
double Settings::shelf_error_limit_db() const {
    return max_error_db.value_or(limits::default_shelf_error_db);
}
double Settings::target_error_limit_db() const {
    return max_error_db.value_or(limits::default_target_error_db);
}

// True as soon as one group has a target curve or one band a cookbook definition, the cases that
// are fitted instead of rounded.
bool Settings::has_source_definitions() const {
    for (const auto &g : groups) {
        if (g.target) return true;
        for (const auto &b : g.bands)
            if (b.cookbook) return true;
    }
    return false;
}

// Interpolates the gain linearly over log frequency and holds the end values outside the curve. It
// needs positive frequencies in ascending order, with one gain for each. Between 100 Hz at 0 dB
// and 1000 Hz at 6 dB, 316.2 Hz gives t = 0.5 and so 3 dB.
double TargetCurve::at(double f) const {
    if (freq_hz.empty()) return 0.0;
    if (f <= freq_hz.front()) return gain_db.front();
    if (f >= freq_hz.back()) return gain_db.back();
    // f lies strictly between the ends here, so k is at least 1 and at most the last index, and
    // freq_hz[k - 1] <= f < freq_hz[k]. The two frequencies therefore differ even if the curve
    // repeats one, and the division below is never by zero.
    const size_t k =
        static_cast<size_t>(std::upper_bound(freq_hz.begin(), freq_hz.end(), f) - freq_hz.begin());
    const double f0 = freq_hz[k - 1], f1 = freq_hz[k];
    const double t = std::log(f / f0) / std::log(f1 / f0);
    return gain_db[k - 1] + t * (gain_db[k] - gain_db[k - 1]);
}

int32_t to_tenths(double value) {
    // Values beyond the record's range saturate (the checks have named them).
    const double t = value * 10.0;
    // The negated comparison also catches NaN, which becomes INT32_MIN; lround would give an
    // unspecified result for it. Halves round away from zero: 0.25 becomes 2.5 and then 3.
    if (!(t > -2147483648.0)) return INT32_MIN;
    if (!(t < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(std::lround(t));
}

peq_band to_record_band(const Band &band) {
    peq_band b{};
    b.fc = to_tenths(band.freq_hz);
    b.gain = to_tenths(band.gain_db);
    // Shelves ignore q; the record still carries a sensible value.
    b.q = band.type == BandType::peak ? to_tenths(band.q) : 7;
    // The enumerator's value is the record's type code, so renumbering BandType would change the
    // records.
    b.type = static_cast<int32_t>(band.type);
    return b;
}

// The record counts tenths of a dB, so 5 units make one table step. A clamped value of -33 gives
// -33 / 5 = -6 and entry 34, which is -3.0 dB and not -3.5. Clamping first keeps the index inside
// the table.
int master_gain_table_index(int32_t record_master_gain) {
    // Entry 40 is 0 dB, one entry a 0.5 dB step; the division truncates, as
    // the gain stage's does.
    return (PEQ_GAIN_TABLE_SIZE - 1) / 2 +
           peq::control::clamped_master_gain(record_master_gain) / 5;
}

// An empty string means the value is accepted; the rule and its wording come from the host kit.
std::string max_updates_problem(long long value) {
    char message[256];
    return peq_host_max_updates_problem("max_updates", value, message, sizeof message) ? message
                                                                                       : "";
}

std::string sample_rate_range_text() {
    return std::to_string(limits::min_sample_rate) + " to " +
           std::to_string(limits::max_sample_rate) + " Hz";
}

// Returns an empty string for an accepted rate; both limits are themselves accepted.
std::string sample_rate_problem(long long rate) {
    if (rate >= limits::min_sample_rate && rate <= limits::max_sample_rate) return "";
    return "sampling rate " + std::to_string(rate) + " Hz is out of range: accepted " +
           sample_rate_range_text();
}

// The table holds linear factors in which 2048 reads as 0 dB; an entry of 1024 would give about
// -6.02 dB.
double master_gain_applied_db(int32_t record_master_gain) {
    return 20.0 *
           std::log10(CONVERTDB2DCTABLE[master_gain_table_index(record_master_gain)] / 2048.0);
}

std::string format_db(double db) {
    char buf[64];
    // The fixed form is kept for values below 1e9, which fit the buffer; 1e300 would need some 300
    // digits. Infinity and NaN take the other branch too.
    if (std::isfinite(db) && std::fabs(db) < 1e9)
        std::snprintf(buf, sizeof buf, "%+.1f dB", db);
    else
        std::snprintf(buf, sizeof buf, "%+.6g dB", db);
    return buf;
}

std::string master_gain_range_text() {
    char low[32];
    std::snprintf(low, sizeof low, "%.1f", limits::master_gain_low_db);
    return low + std::string(" to ") + format_db(limits::master_gain_high_db);
}

namespace detail {

std::string format_number(double value, int decimals) {
    char buf[64];
    // Values far out of any range (1e300 in a file) in exponent form.
    if (std::isfinite(value) && std::fabs(value) < 1e9)
        std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    else
        std::snprintf(buf, sizeof buf, "%.6g", value);
    return buf;
}

namespace {
// A change by rounding that a listener or a reader of the file might care
// about: more than 0.1 % of the value (frequency, Q) or 0.005 dB (gain).
bool noticeable(double value, double rounded, bool absolute_db) {
    const double d = std::fabs(rounded - value);
    return absolute_db ? d > 0.005 : d > 0.001 * std::fabs(value);
}
}  // namespace

// Frequency, gain and Q are checked one after the other, so one band can add several messages,
// each at its own place in the file. Values the record cannot take become errors, and values that
// rounding changes noticeably become warnings. Nothing in the band is altered.
void check_band(const Band &band, bool q_given, const BandPlaces &at,
                std::vector<Diagnostic> &errors, std::vector<Diagnostic> &warnings) {
    // A source definition is fitted, not rounded: its report is the residual.
    const bool rounded = !band.cookbook;
    const double f = band.freq_hz;
    // The finite test comes first because NaN would pass both comparisons. The lower limit is
    // accepted, the upper one is not.
    if (!std::isfinite(f) || f < limits::min_freq_hz || f >= limits::max_freq_hz) {
        errors.push_back(
            {at.freq,
             "frequency " + format_number(f, 2) +
                 " Hz is out of range: accepted from 1 Hz to below half the sampling rate"});
    } else if (rounded && noticeable(f, to_tenths(f) / 10.0, false)) {
        // The threshold is relative: 20.04 Hz is stored as 20.0 and is reported, since 0.04
        // exceeds 0.1 % of it, while 100.04 Hz stored as 100.0 passes silently.
        warnings.push_back({at.freq, "frequency " + format_number(f, 3) + " Hz is taken as " +
                                         format_number(to_tenths(f) / 10.0, 1) +
                                         " Hz (the record holds 0.1 Hz steps)"});
    }

    const double g = band.gain_db;
    const double gmax = max_gain_db(band.type);
    if (!std::isfinite(g) || g < limits::min_gain_db || g > gmax) {
        // Only a finite gain above the limit gets the saturation reason; one that is too low,
        // infinite or NaN is simply out of range.
        std::string why;
        if (std::isfinite(g) && g > gmax)
            why = " is above " + format_db(gmax) +
                  (band.type == BandType::peak
                       ? ", the largest boost whose peaking coefficient words cannot saturate (b0 "
                         "and b2 reach the 32-bit limit beyond it)"
                       : ", the largest boost whose shelving coefficient words cannot saturate (b1 "
                         "reaches the 32-bit limit beyond it)");
        else
            why = " is out of range";
        errors.push_back({at.gain, std::string(band_type_name(band.type)) + " gain " +
                                       format_db(g) + why + "; accepted " +
                                       format_db(limits::min_gain_db) + " to " + format_db(gmax)});
    } else if (rounded && noticeable(g, to_tenths(g) / 10.0, true)) {
        // Here the threshold is absolute: 3.04 dB is reported as 3.0, but 3.004 dB is not
        // mentioned.
        warnings.push_back({at.gain, "gain " + format_number(g, 3) + " dB is taken as " +
                                         format_db(to_tenths(g) / 10.0) +
                                         " (the record holds 0.1 dB steps)"});
    }

    const double q = band.q;
    // A shelf's Q is looked at only if the file gave one, as otherwise the field holds nothing the
    // user wrote.
    if (band.type == BandType::peak || q_given) {
        if (!std::isfinite(q) || q <= 0.0) {
            errors.push_back(
                {at.q, "Q " + format_number(q, 2) + " is not positive; accepted 0.1 to 100"});
            // Leaving here keeps the range and rounding tests below from reporting the same Q
            // again.
            return;
        }
    }
    // A source definition's Q is not stored in tenths, so the record's lower limit does not apply
    // to it and no rounding is reported; only the upper limit remains.
    if (!rounded) {
        if (q_given && q > limits::max_q)
            errors.push_back(
                {at.q, "Q " + format_number(q, 3) + " is out of range; accepted up to 100"});
        return;
    }
    if (band.type == BandType::peak) {
        if (q < limits::min_q || q > limits::max_q) {
            errors.push_back(
                {at.q, "Q " + format_number(q, 3) +
                           " is out of range (the record holds tenths); accepted 0.1 to 100"});
        } else if (noticeable(q, to_tenths(q) / 10.0, false)) {
            // Q 0.71 is stored as 7 tenths and reported as 0.7, a change of more than 0.1 %.
            warnings.push_back({at.q, "Q " + format_number(q, 3) + " is taken as " +
                                          format_number(to_tenths(q) / 10.0, 1) +
                                          " (the record holds tenths of Q)"});
        }
    } else if (q_given && std::fabs(q - 0.7071) > 0.015) {
        // The margin of 0.015 lets the usual spellings 0.7, 0.71 and 0.707 pass without a warning;
        // 0.75 gets one.
        warnings.push_back({at.q, "Q " + format_number(q, 2) +
                                      " of a shelf is ignored: the equalizer's shelves have the "
                                      "fixed Q 0.71 (1/sqrt 2)"});
    }
}

// A value that cannot be accepted goes to `errors`. One that is accepted but comes out of the gain
// stage at another level goes to `moved`, with at most one message per call. The preamp flag
// changes only the wording, not the tests.
void check_master_gain(double db, const Location &at, std::vector<Diagnostic> &errors,
                       std::vector<Diagnostic> &moved, bool preamp) {
    if (!std::isfinite(db) || std::fabs(db) > limits::master_gain_abs_db) {
        errors.push_back({at, "master gain " + format_number(db, 2) +
                                  " dB is out of range; accepted " +
                                  format_number(-limits::master_gain_abs_db, 0) + " to +" +
                                  format_number(limits::master_gain_abs_db, 0) +
                                  " dB (the library uses " + master_gain_range_text() + ")"});
        return;
    }
    // Takes the same path as the record, rounding to tenths, clamping and table lookup, so the
    // message quotes the level the table really gives.
    const double applied = master_gain_applied_db(to_tenths(db));
    const std::string delivered = "; the tool delivers " + format_db(db) +
                                  " after the library unless asked for the library's level";
    // 0.05 dB is half a record step, so a value that rounds onto a limit does not count as
    // clamped.
    if (db < limits::master_gain_low_db - 0.05 || db > limits::master_gain_high_db + 0.05) {
        if (preamp)
            moved.push_back({at, "preamp " + format_db(db) +
                                     ": the device's gain stage clamps it to " +
                                     master_gain_range_text() + " and applies " +
                                     format_db(applied) + delivered});
        else
            moved.push_back({at, "master gain " + format_db(db) +
                                     " is clamped by the library to the range " +
                                     master_gain_range_text()});
        return;
    }
    // The gain stage works in 0.5 dB steps below a fixed headroom.
    const double headroom = limits::master_gain_headroom_db;
    // The fixed headroom alone is no reason for a message. If db - headroom is -3.5, a table step
    // matches it and nothing is said; at -3.3 the stage moves to about -3.0, and the difference of
    // 0.3 is reported.
    if (std::fabs(applied - (db - headroom)) < 0.05) return;
    if (preamp) {
        moved.push_back({at, "preamp " + format_db(db) + ": the device's gain stage applies " +
                                 format_db(applied) + " (" + format_number(headroom, 0) +
                                 " dB of headroom, in 0.5 dB steps toward 0 dB)" + delivered});
        return;
    }
    moved.push_back({at, "master gain " + format_db(db) + " is applied as " + format_db(applied) +
                             ": the gain stage takes " + format_number(headroom, 0) +
                             " dB of headroom (" + format_db(db - headroom) +
                             ") and moves in 0.5 dB steps, toward 0 dB"});
}

}  // namespace detail

// The extension decides first, in either case of letters. Without it, the first character that is
// not blank must be an opening brace; empty or blank text is not a config.
bool looks_like_config(const std::string &path, std::string_view text) {
    // The length test matters because size() - 5 would wrap around for a shorter path and make
    // substr throw.
    auto ext = path.size() >= 5 ? path.substr(path.size() - 5) : std::string();
    // tolower is undefined for negative values, so the bytes of a non-ASCII path go through
    // unsigned char.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (ext == ".json") return true;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        return c == '{';
    }
    return false;
}

bool looks_like_camilladsp(const std::string &path, std::string_view text) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower.ends_with(".yml") || lower.ends_with(".yaml")) return true;
    // A top-level key of a CamillaDSP configuration at the start of a line;
    // Equalizer APO's commands are "Filter:", never "filters:".
    for (const char *key : {"filters:", "pipeline:", "devices:", "mixers:"}) {
        const std::string_view k(key);
        if (text.starts_with(k)) return true;
        // A match at position 0 has already returned above, so at - 1 is a valid index here.
        // Requiring a newline just before the key leaves out indented keys and words inside a
        // line.
        for (size_t at = text.find(k); at != std::string_view::npos; at = text.find(k, at + 1))
            if (text[at - 1] == '\n') return true;
    }
    return false;
}

// The readers are tried from the most specific form to the most general: JSON config, CamillaDSP,
// then the plain import, which takes whatever the other two did not claim. A file that cannot be
// read gives a Result with that one error and its source set.
Result read_settings_file(const std::string &path, FileKind kind, int rate,
                          std::optional<double> max_error_db) {
    std::string text;
    if (auto problem = read_settings_text(path, text)) {
        Result r;
        r.settings.source = path;
        r.errors.push_back(*problem);
        return r;
    }
    // Only the automatic kind looks at the path and text. FileKind::config forces the JSON reader,
    // so a bad config is reported as such and not parsed as an import.
    const bool json =
        kind == FileKind::automatic ? looks_like_config(path, text) : kind == FileKind::config;
    if (json) return read_config(text, path, rate, max_error_db);
    if (looks_like_camilladsp(path, text)) return read_camilladsp(text, path, rate, max_error_db);
    return read_import(text, path, rate, max_error_db);
}

// Holds the checks that need the stream's rate and channel count, which reading the file alone
// cannot settle. It appends to `errors` and leaves earlier entries in place.
void check_stream(const Settings &settings, int sample_rate, int channel_count,
                  std::vector<Diagnostic> &errors) {
    // The rule for bands a rate cannot run is the host kit's, shared with the
    // GStreamer element and the ALSA and LV2 plug-ins.
    for (const auto &g : settings.groups) {
        for (const auto &b : g.bands) {
            // Written as a negation so that NaN is skipped as well; check_band has reported both
            // cases.
            if (!(b.freq_hz < limits::max_freq_hz))
                continue;  // out of range whatever the rate: reported
            // The rounded record band is checked, not the file's values, because rounding can
            // decide whether a rate runs the band.
            const peq_band rb = to_record_band(b);
            char message[640];
            if (peq_host_band_check(sample_rate, &rb, message, sizeof message) != PEQ_HOST_BAND_OK)
                errors.push_back({b.where, message});
        }
    }
    if (settings.channels) {
        for (int c : *settings.channels) {
            // Channels count from 0 in the settings and from 1 in messages: index 2 with stereo
            // audio reads "channel 3 does not exist".
            if (c >= channel_count) {
                errors.push_back({settings.channels_where,
                                  "channel " + std::to_string(c + 1) +
                                      " does not exist: the audio has " +
                                      std::to_string(channel_count) + " channel" +
                                      (channel_count == 1 ? "" : "s") + "; accepted 1 to " +
                                      std::to_string(channel_count)});
            }
        }
    }
}

int32_t zero_phase_record_gain(int32_t tenths) {
    return peq_host_zero_phase_gain(tenths);
}

std::vector<Diagnostic> zero_phase_gain_warnings(const Settings &settings) {
    std::vector<Diagnostic> out;
    // A scene brings its own bands, so the gains in the groups are not what plays.
    if (!settings.zero_phase || settings.scene) return out;
    for (const auto &g : settings.groups)
        for (const auto &b : g.bands) {
            const int32_t t = to_tenths(b.gain_db);
            // 3.0 dB halves to 15 tenths and returns as 3.0. 3.1 dB halves to 15.5, which the
            // record cannot hold, so it comes back 0.1 dB off whichever way it rounds, and is
            // reported.
            const double delivered = 2 * zero_phase_record_gain(t) / 10.0;
            // The small slack keeps a difference of exactly 0.05 dB from being missed through
            // floating-point error.
            if (std::fabs(delivered - b.gain_db) >= 0.05 - 1e-9)
                out.push_back(
                    {b.where, "in zero-phase mode the band runs twice at half its gain, " +
                                  detail::format_db(zero_phase_record_gain(t) / 10.0) +
                                  " to the record's 0.1 dB: " + detail::format_db(b.gain_db) +
                                  " is delivered as " + detail::format_db(delivered)});
        }
    return out;
}

// Position in the result is the slot in the record, and the value is the index in settings.groups:
// with group 0 empty and groups 1 and 2 filled it returns {1, 2}. to_record relies on this to
// renumber the channel map.
std::vector<int> groups_in_record(const Settings &settings) {
    // The library takes as many groups as there are nonzero band counts,
    // from the front: groups with bands go first, in their order.
    std::vector<int> out;
    // The limit applies before empty groups are dropped, so a group past the first PEQ_MAX_GROUPS
    // does not move up into a free slot.
    const int ngroups = std::min<int>(static_cast<int>(settings.groups.size()), PEQ_MAX_GROUPS);
    for (int g = 0; g < ngroups; ++g)
        if (!settings.groups[static_cast<size_t>(g)].bands.empty()) out.push_back(g);
    return out;
}

// Builds the record from zeroed memory, so whatever is not set below stays 0. It reports nothing:
// values out of range are saturated, cut or dropped here, and the check functions are what tells
// the user.
peq_frame_params to_record(const Settings &settings, int channel_count, ZeroPhaseGains gains) {
    peq_frame_params r{};
    r.master_gain = to_tenths(settings.master_gain_db);
    r.zero_phase = settings.zero_phase ? 1 : 0;
    r.max_updates = settings.max_updates;

    if (settings.channels) {
        for (int c : *settings.channels)
            if (c >= 0 && c < channel_count) r.channel_mask |= 1 << c;
    } else {
        // One bit per channel, so two channels give binary 11, or 3. The shift is done in int, so
        // channel_count has to stay below 31.
        r.channel_mask = (1 << channel_count) - 1;
    }

    // A scene replaces the groups, so the record leaves here with zero band counts and a zero map.
    // A scene number outside the range falls through to the groups.
    if (settings.scene >= 1 && settings.scene <= PEQ_SCENE_COUNT) {
        r.scene_select = settings.scene;
        return r;
    }

    // Every channel of an empty group points past the groups in use, where
    // the count is 0.
    const std::vector<int> in_record = groups_in_record(settings);
    const int used = static_cast<int>(in_record.size());
    // With groups 0 and 2 filled and group 1 empty, used is 2 and so is empty_slot: slot becomes
    // 0, 2, 1. The cap keeps the index within the record's arrays when every slot is in use.
    const int empty_slot = std::min(used, PEQ_MAX_GROUPS - 1);
    const int ngroups = std::min<int>(static_cast<int>(settings.groups.size()), PEQ_MAX_GROUPS);
    int slot[PEQ_MAX_GROUPS];
    for (int g = 0; g < PEQ_MAX_GROUPS; ++g) slot[g] = empty_slot;
    for (int k = 0; k < used; ++k) {
        const int g = in_record[static_cast<size_t>(k)];
        slot[g] = k;
        const auto &bands = settings.groups[static_cast<size_t>(g)].bands;
        // Bands past PEQ_MAX_BANDS are left out, and band_count must agree with what is copied.
        const int n = std::min<int>(static_cast<int>(bands.size()), PEQ_MAX_BANDS);
        r.band_count[k] = n;
        for (int b = 0; b < n; ++b) {
            r.bands[k][b] = to_record_band(bands[static_cast<size_t>(b)]);
            // The gain is halved after rounding to tenths, the same order as in
            // zero_phase_gain_warnings, so the warning and the record agree. With any other
            // ZeroPhaseGains value the gain stays as written.
            if (settings.zero_phase && gains == ZeroPhaseGains::delivered)
                r.bands[k][b].gain = zero_phase_record_gain(r.bands[k][b].gain);
        }
    }

    // Three bits per channel, channel 0 lowest: slot 1 for channel 0 and slot 2 for channel 1 give
    // 1 + 2 * 8 = 17. Unsigned, so that a high channel's bits do not overflow a signed shift.
    uint32_t map = 0;
    // The map covers PEQ_MAX_CHANNELS, not just channel_count; a channel without an entry takes
    // group 0.
    for (int c = 0; c < PEQ_MAX_CHANNELS; ++c) {
        int g = c < static_cast<int>(settings.channel_group.size())
                    ? settings.channel_group[static_cast<size_t>(c)]
                    : 0;
        // The file's group number is translated to its slot, since empty groups were squeezed out.
        // A number that is negative or past the groups is treated like an empty group.
        const int s = (g >= 0 && g < ngroups) ? slot[g] : empty_slot;
        map |= static_cast<uint32_t>(s & 7) << (3 * c);
    }
    r.group_map = static_cast<int32_t>(map);
    return r;
}

}  // namespace peq_settings
