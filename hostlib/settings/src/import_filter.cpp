// Filter lines as Equalizer APO reads them:
//
//   Filter 1: ON PK Fc 1000 Hz Gain -3.0 dB Q 1.41
//   Filter 2: ON PK Fc 1000 Hz Gain -3.0 dB BW Oct 0.5
//   Filter 3: ON LSC Fc 105 Hz Gain 5.5 dB Q 0.70        (or "LSC 12dB Fc ...")
//   Filter 4: ON LS Fc 80 Hz Gain 3.0 dB
//
// PK, PEQ and Modal are the cookbook's peak. A shelf (LS, HS, LSC, HSC) has
// the slope S 0.9 and its midpoint at Fc unless a Q (the cookbook's Q) or a
// slope after the type (S = dB / 12) is given; then LS and HS take Fc as
// the corner, Fc x 10^(|gain| / (80 S)) below the midpoint (LS) or above it
// (HS), in plain Hz, while LSC and HSC keep Fc as the midpoint.
#include "import_filter.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "checks.hpp"

namespace peq_settings::detail {

// Columns are those of the whole line, not of the part after `from`: in "Filter 1: ON" with from
// 9, ON starts at index 10 and gets column 11. They count bytes. A rest that is empty or blank
// gives an empty vector.
std::vector<Token> tokens(std::string_view line, size_t from) {
    std::vector<Token> out;
    size_t i = from;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        // False only after trailing blanks, when both scans stop at the end of the line without a
        // token.
        if (i > start)
            out.push_back(
                {std::string(line.substr(start, i - start)), static_cast<int>(start) + 1});
    }
    return out;
}

std::string upper(std::string s) {
    // The lambda takes an unsigned char because toupper is undefined for negative values, which
    // bytes above 127 can have in a plain char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

std::string trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return std::string(s.substr(a, b - a));
}

bool parse_number(std::string text, double &out) {
    // A comma is the decimal mark only where there is no point: "-3,5" becomes -3.5, while
    // "1,234.5" keeps its comma, strtod stops there and the text is refused.
    if (text.find('.') == std::string::npos) std::replace(text.begin(), text.end(), ',', '.');
    // For an empty string strtod leaves end on the terminator, which the last test would accept as
    // the number 0.
    if (text.empty()) return false;
    char *end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // The whole text must be used up, so "3x" fails; isfinite turns away "inf", "nan" and an
    // overflow such as "1e999". out may have been written even when the result is false.
    return end && *end == '\0' && std::isfinite(out);
}

double apo_shelf_slope(double q, double gain_db) {
    // a is the cookbook's A, and the next line solves 1/Q^2 = (A + 1/A)(1/S - 1) + 2 for S. Q
    // 0.7071 makes 1/Q^2 equal 2 and so S equal 1 at any gain.
    const double a = std::pow(10.0, gain_db / 40.0);
    return 1.0 / ((1.0 / (q * q) - 2.0) / (a + 1.0 / a) + 1.0);
}

double apo_shelf_midpoint(double corner_hz, double gain_db, double slope, bool low) {
    // The sign of the gain is dropped, so a cut and a boost of one size shift alike. With 8 dB and
    // S 1, k is 10^0.1 = 1.259: a corner at 100 Hz gives a midpoint of 125.9 Hz for a low shelf
    // and 79.4 Hz for a high one.
    const double k = std::pow(10.0, std::fabs(gain_db) / (80.0 * slope));
    return low ? corner_hz * k : corner_hz / k;
}

bool rew_thousands(const std::string &number_text) {
    std::string t = number_text;
    if (t.find('.') == std::string::npos) std::replace(t.begin(), t.end(), ',', '.');
    // "1.234" and "12,345" pass; "105.5" and "1000" do not. The size test also keeps t.size() - 4
    // from wrapping around.
    return t.size() >= 5 && t.find_first_of("eE") == std::string::npos && t[t.size() - 4] == '.';
}

namespace {

// Looked up before the unknown-type error, so that a filter type known here is refused with its
// reason, the second column.
const char *const unrealisable[][2] = {
    {"LP", "low-pass"},           {"LPQ", "low-pass"},
    {"LP1", "low-pass"},          {"LP2", "low-pass"},
    {"HP", "high-pass"},          {"HPQ", "high-pass"},
    {"HP1", "high-pass"},         {"HP2", "high-pass"},
    {"BP", "band-pass"},          {"NO", "notch"},
    {"AP", "all-pass"},           {"LSQ", "shelf with Q"},
    {"HSQ", "shelf with Q"},      {"IIR", "general IIR"},
    {"LS1", "first-order shelf"}, {"HS1", "first-order shelf"},
};

// A value with its unit written apart ("1000 Hz") or attached ("1000Hz").
bool value_with_unit(const std::vector<Token> &t, size_t &i, const std::vector<std::string> &units,
                     double &out, double &scale, std::string *number_text = nullptr) {
    // i moves only once a number has been read, so a caller can try a value and fall back when it
    // gets false.
    scale = 1.0;
    if (i >= t.size()) return false;
    std::string v = t[i].text;
    const std::string u = upper(v);
    for (const auto &unit : units)
        if (u.size() > unit.size() && u.compare(u.size() - unit.size(), unit.size(), unit) == 0) {
            // "KHZ" must stand before "HZ" in units: "1KHZ" ends with both, and cutting "HZ" would
            // leave "1K". "1.5kHz" leaves "1.5" with scale 1000, so out becomes 1500.
            if (unit == "KHZ") scale = 1000.0;
            v.resize(v.size() - unit.size());
            break;
        }
    if (!parse_number(v, out)) return false;
    if (number_text) *number_text = v;
    ++i;
    if (i < t.size())
        for (const auto &unit : units)
            if (upper(t[i].text) == unit) {
                if (unit == "KHZ") scale = 1000.0;
                ++i;
                break;
            }
    out *= scale;
    return true;
}

}  // namespace

// Works in stages: state and type, a slope straight after the type, key and value pairs in any
// order, checks across them, and last the band. A bad token ends the reading at once. out is
// written only after the checks across parameters pass, and it stays filled in if check_band then
// fails the band.
FilterLine read_filter(const std::vector<Token> &t, int head_column,
                       const std::function<Location(int)> &at, Band &out,
                       std::vector<Diagnostic> &errors, std::vector<Diagnostic> &warnings,
                       std::vector<Diagnostic> &notes) {
    auto fail = [&](int column, std::string msg) {
        errors.push_back({at(column), std::move(msg)});
        return FilterLine::failed;
    };
    if (t.empty())
        return fail(head_column,
                    "a filter line needs ON or OFF and a type, as in \"Filter 1: ON PK Fc 1000 Hz "
                    "Gain -3 dB Q 1.41\"");
    const std::string state = upper(t[0].text);
    // Returns before the type is looked at, so a line that is OFF raises no error for an unknown
    // type or a bad value.
    if (state == "OFF") return FilterLine::skipped;
    if (state != "ON") return fail(t[0].column, "expected ON or OFF, found \"" + t[0].text + "\"");
    if (t.size() < 2)
        return fail(t[0].column,
                    "the filter has no type; accepted PK, PEQ, Modal, LSC, HSC, LS, HS, None");
    const std::string type = upper(t[1].text);
    const int type_col = t[1].column;
    if (type == "NONE") return FilterLine::skipped;
    for (const auto &u : unrealisable)
        if (type == u[0])
            return fail(type_col, "filter type " + t[1].text + " (" + u[1] +
                                      ") cannot be realised: the equalizer runs peaking and "
                                      "shelving bands only (PK, PEQ, Modal, LSC, HSC, LS, HS)");
    const bool peak = type == "PK" || type == "PEQ" || type == "MODAL";
    const bool centre_shelf = type == "LSC" || type == "HSC";
    const bool corner_shelf = type == "LS" || type == "HS";
    if (!peak && !centre_shelf && !corner_shelf)
        return fail(type_col, "unknown filter type \"" + t[1].text +
                                  "\"; accepted PK, PEQ, Modal, LSC, HSC, LS, HS, None");

    CookbookFilter cf;
    cf.type = peak ? BandType::peak : type[0] == 'L' ? BandType::low_shelf : BandType::high_shelf;
    size_t i = 2;
    double slope_db = 0;
    int slope_col = 0;
    std::string slope_text;
    // A shelf's slope follows its type: "12dB" or "12 dB".
    if (i < t.size() && upper(t[i].text) != "FC") {
        double v, scale;
        size_t j = i;
        // A trial read on j, so i stays put unless a dB unit was there: "12 dB" moves j by two,
        // and "12dB" by one, which the suffix test confirms. A bare "12" is left to the loop
        // below, which reports it as unexpected.
        if (value_with_unit(t, j, {"DB"}, v, scale) &&
            (j > i + 1 || upper(t[i].text).ends_with("DB"))) {
            if (peak)
                return fail(t[i].column,
                            "a slope (" + t[i].text + ") belongs to shelves, not to a peak");
            slope_db = v;
            // Also the flag that a slope was given: columns count from 1, so 0 means none.
            slope_col = t[i].column;
            for (size_t k = i; k < j; ++k) slope_text += t[k].text;
            i = j;
        }
    }
    bool has_fc = false, has_gain = false, has_q = false, has_bw = false;
    // The places start at the type's column, so a complaint about a value that was not written
    // points at the type.
    BandPlaces places{at(type_col), at(type_col), at(type_col), at(type_col)};
    double q = butterworth_q, bw = 0;
    std::string fc_text;
    while (i < t.size()) {
        const std::string key = upper(t[i].text);
        const int key_col = t[i].column;
        const int value_col = i + 1 < t.size() ? t[i + 1].column : key_col;
        double scale;
        // Reads the value of the key at i and moves past it. Its calls to fail serve only to
        // record the error; the caller turns false into FilterLine::failed.
        auto need = [&](bool &seen, const char *what, const std::vector<std::string> &units,
                        double &v, std::string *number_text = nullptr) {
            if (seen) {
                fail(key_col, std::string(what) + " is given twice");
                return false;
            }
            seen = true;
            ++i;
            if (!value_with_unit(t, i, units, v, scale, number_text)) {
                fail(value_col, std::string("expected a number after ") + what);
                return false;
            }
            return true;
        };
        if (key == "FC") {
            places.freq = at(value_col);
            if (!need(has_fc, "Fc", {"KHZ", "HZ"}, cf.freq_hz, &fc_text)) return FilterLine::failed;
            // REW writes a thousands separator: "1.234" is 1234 Hz.
            if (scale == 1.0 && rew_thousands(fc_text)) {
                // The scale test leaves kHz values out: "1.234 kHz" is already 1234 Hz and must
                // not be multiplied again.
                cf.freq_hz *= 1000.0;
                notes.push_back({places.freq,
                                 "Fc " + fc_text + " is read as " + format_number(cf.freq_hz, 0) +
                                     " Hz, as Equalizer APO reads it (REW's thousands separator)"});
            }
        } else if (key == "GAIN") {
            places.gain = at(value_col);
            if (!need(has_gain, "Gain", {"DB"}, cf.gain_db)) return FilterLine::failed;
        } else if (key == "Q") {
            places.q = at(value_col);
            if (!need(has_q, "Q", {}, q)) return FilterLine::failed;
        } else if (key == "BW/60") {
            return fail(key_col,
                        "a bandwidth in 1/60 octave (BW/60) cannot be taken; give Q or \"BW Oct\"");
        } else if (key == "BW") {
            // Stepping onto Oct lets need move past it to the number; "BW 0.5" without Oct is read
            // too.
            if (i + 1 < t.size() && upper(t[i + 1].text) == "OCT") ++i;
            places.q = at(i + 1 < t.size() ? t[i + 1].column : key_col);
            if (!need(has_bw, "BW Oct", {}, bw)) return FilterLine::failed;
        } else {
            return fail(
                key_col,
                "unexpected \"" + t[i].text +
                    "\"; a filter reads Fc <Hz> Hz Gain <dB> dB Q <Q> (or BW Oct <octaves>)");
        }
    }
    // From here problems are gathered, so that one pass names every missing or clashing parameter
    // of the line.
    bool ok = true;
    auto problem = [&](int column, std::string msg) {
        fail(column, std::move(msg));
        ok = false;
    };
    if (!has_fc) problem(type_col, "the filter has no Fc (its frequency in Hz)");
    if (!has_gain) problem(type_col, "the filter has no Gain (in dB)");
    if (peak && !has_q && !has_bw) problem(type_col, "the peaking filter has no Q (or BW Oct)");
    if (has_q && has_bw) problem(places.q.column, "give Q or BW Oct, not both");
    if (!peak && has_bw) problem(places.q.column, "a shelf takes Q or a slope, not a bandwidth");
    if (slope_col && has_q) problem(slope_col, "give a slope or Q, not both");
    if (slope_col && !(slope_db > 0.0)) problem(slope_col, "the slope must be above 0 dB");
    if (has_bw && !(bw > 0.0)) problem(places.q.column, "the bandwidth must be above 0 octaves");
    if (!ok) return FilterLine::failed;

    if (has_bw) {
        cf.width = CookbookFilter::Width::bandwidth_oct;
        cf.width_value = bw;
    } else if (slope_col) {
        cf.width = CookbookFilter::Width::slope;
        // 12 dB gives S 1 and 6 dB gives S 0.5.
        cf.width_value = slope_db / 12.0;
    } else if (peak || has_q) {
        // cf.width keeps its initial value here; only the other branches set it.
        cf.width_value = q;
    } else {
        cf.width = CookbookFilter::Width::slope;
        cf.width_value = apo_default_shelf_slope;
    }
    // An LS or HS with neither Q nor slope skips this and keeps Fc as its midpoint.
    if (corner_shelf && (has_q || slope_col)) {
        const double slope = slope_col ? slope_db / 12.0 : apo_shelf_slope(q, cf.gain_db);
        cf.freq_hz =
            apo_shelf_midpoint(cf.freq_hz, cf.gain_db, slope, cf.type == BandType::low_shelf);
    }

    out = Band{};
    out.type = cf.type;
    out.freq_hz = cf.freq_hz;
    out.gain_db = cf.gain_db;
    // A bandwidth leaves no Q to copy, so 1.0 fills the field; the width as given is in
    // cf.width_value.
    out.q = has_bw ? 1.0 : q;
    out.where = places.freq;
    out.cookbook = cf;
    for (size_t k = 1; k < t.size(); ++k) out.written += (k > 1 ? " " : "") + t[k].text;
    // check_band reports through the vectors, so a grown error count is what marks the band as
    // failed. Warnings do not.
    const size_t before = errors.size();
    check_band(out, has_q, places, errors, warnings);
    return errors.size() == before ? FilterLine::band : FilterLine::failed;
}

}  // namespace peq_settings::detail
