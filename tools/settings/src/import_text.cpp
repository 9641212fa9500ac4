// The reader of the parametric-EQ text that Equalizer APO, AutoEQ
// (ParametricEQ.txt) and REW filter exports write:
//
//   Preamp: -6.1 dB
//   Filter 1: ON PK Fc 1000 Hz Gain -3.0 dB Q 1.41
//   Channel: L
//
// REW pads with runs of blanks; some locales write ',' as the decimal mark.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <map>

#include "checks.hpp"
#include "peq_settings/settings.hpp"

namespace peq_settings {

namespace {

struct Token {
    std::string text;
    int column;  // from 1
};

std::vector<Token> tokens(std::string_view line, size_t from) {
    std::vector<Token> out;
    size_t i = from;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) out.push_back({std::string(line.substr(start, i - start)), static_cast<int>(start) + 1});
    }
    return out;
}

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

std::string trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return std::string(s.substr(a, b - a));
}

// A number with '.' or ',' as the decimal mark.
bool parse_number(std::string text, double &out) {
    if (text.find('.') == std::string::npos) std::replace(text.begin(), text.end(), ',', '.');
    if (text.empty()) return false;
    char *end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && *end == '\0';
}

bool is_slope(const std::string &t) {
    // "12dB", "6db", "12" (followed by "dB")
    std::string u = upper(t);
    if (u.size() > 2 && u.compare(u.size() - 2, 2, "DB") == 0) u.resize(u.size() - 2);
    double v;
    return parse_number(u, v);
}

const std::map<std::string, int> channel_names = {
    {"L", 0}, {"R", 1}, {"C", 2}, {"SUB", 3}, {"LFE", 3}, {"RL", 4}, {"RR", 5}, {"SL", 6}, {"SR", 7},
};

const char *const unrealisable[][2] = {
    {"LP", "low-pass"},    {"LPQ", "low-pass"},  {"LP1", "low-pass"},   {"LP2", "low-pass"},
    {"HP", "high-pass"},   {"HPQ", "high-pass"}, {"HP1", "high-pass"},  {"HP2", "high-pass"},
    {"BP", "band-pass"},   {"NO", "notch"},      {"AP", "all-pass"},    {"LSQ", "shelf with Q"},
    {"HSQ", "shelf with Q"}, {"IIR", "general IIR"},
};

struct Parser {
    Result &r;
    std::string file;
    int line_no = 0;
    std::vector<Band> filters;
    std::array<std::vector<size_t>, PEQ_MAX_CHANNELS> per_channel;
    std::array<bool, PEQ_MAX_CHANNELS> reported_full{};
    std::array<bool, PEQ_MAX_CHANNELS> selected;
    bool sections = false;
    bool preamp_seen = false;

    Parser(Result &res, std::string f) : r(res), file(std::move(f)) { selected.fill(true); }

    Location at(int column) const { return Location{file, line_no, column, {}}; }
    void error(int column, std::string msg) { r.errors.push_back({at(column), std::move(msg)}); }
    void warn(int column, std::string msg) { r.warnings.push_back({at(column), std::move(msg)}); }

    void preamp(const std::vector<Token> &t, int head_column) {
        double db;
        if (t.empty() || !parse_number(t[0].text, db)) {
            error(t.empty() ? head_column : t[0].column, "Preamp needs a gain in dB, as in \"Preamp: -6.1 dB\"");
            return;
        }
        if (t.size() > 1 && upper(t[1].text) != "DB") error(t[1].column, "expected \"dB\" after the preamp gain");
        if (preamp_seen) warn(t[0].column, "a second Preamp line adds to the first: the master gain is their sum");
        if (sections && std::count(selected.begin(), selected.end(), false) > 0)
            warn(t[0].column, "Preamp inside a Channel section applies to every channel: the master gain is one for the whole stream");
        preamp_seen = true;
        r.settings.master_gain_db += db;
        r.settings.master_gain_where = at(t[0].column);
    }

    void channel(const std::vector<Token> &t, int head_column) {
        sections = true;
        std::array<bool, PEQ_MAX_CHANNELS> sel{};
        if (t.empty()) {
            error(head_column, "Channel needs channel names or numbers (L R C SUB RL RR SL SR, 1 to 8, or all)");
            return;
        }
        for (const auto &tok : t) {
            const std::string u = upper(tok.text);
            double n;
            if (u == "ALL") {
                sel.fill(true);
            } else if (auto it = channel_names.find(u); it != channel_names.end()) {
                sel[static_cast<size_t>(it->second)] = true;
            } else if (parse_number(tok.text, n) && n >= 1 && n <= PEQ_MAX_CHANNELS && n == static_cast<int>(n)) {
                sel[static_cast<size_t>(n) - 1] = true;
            } else {
                error(tok.column, "unknown channel \"" + tok.text +
                                      "\"; accepted L R C SUB RL RR SL SR, 1 to 8, or all (the equalizer runs at most 8 channels)");
            }
        }
        selected = sel;
    }

    void filter(const std::vector<Token> &t, int head_column) {
        if (t.empty()) {
            error(head_column, "a filter line needs ON or OFF and a type, as in \"Filter 1: ON PK Fc 1000 Hz Gain -3 dB Q 1.41\"");
            return;
        }
        const std::string state = upper(t[0].text);
        if (state == "OFF") return;
        if (state != "ON") {
            error(t[0].column, "expected ON or OFF, found \"" + t[0].text + "\"");
            return;
        }
        if (t.size() < 2) {
            error(t[0].column, "the filter has no type; accepted PK, PEQ, Modal, LSC, HSC, LS, HS, None");
            return;
        }
        const std::string type = upper(t[1].text);
        const int type_col = t[1].column;
        if (type == "NONE") return;
        for (const auto &u : unrealisable) {
            if (type == u[0]) {
                error(type_col, "filter type " + t[1].text + " (" + u[1] +
                                    ") cannot be realised: the equalizer runs peaking (PK) and centre-frequency shelving (LSC, HSC) bands only");
                return;
            }
        }
        Band b;
        size_t i = 2;
        if (type == "PK" || type == "PEQ" || type == "MODAL") {
            b.type = BandType::peak;
        } else if (type == "LSC" || type == "HSC" || type == "LS" || type == "HS") {
            b.type = type[0] == 'L' ? BandType::low_shelf : BandType::high_shelf;
            if (i < t.size() && upper(t[i].text) != "FC" && is_slope(t[i].text)) {
                error(t[i].column, "a shelf with an explicit slope (" + t[1].text + " " + t[i].text +
                                       ") cannot be realised: the equalizer's shelves are second order with the fixed Q 0.71; write "
                                       + (b.type == BandType::low_shelf ? "LSC" : "HSC") + " with Fc and Gain");
                return;
            }
            if (type.size() == 2)
                warn(type_col, t[1].text + " is taken as " + t[1].text + "C, a centre-frequency shelf (the corner given is its mid-gain point)");
        } else {
            error(type_col, "unknown filter type \"" + t[1].text + "\"; accepted PK, PEQ, Modal, LSC, HSC, LS, HS, None");
            return;
        }

        bool has_fc = false, has_gain = false, has_q = false;
        detail::BandPlaces places{at(type_col), at(type_col), at(type_col), at(type_col)};
        bool ok = true;
        while (i < t.size()) {
            const std::string key = upper(t[i].text);
            const int key_col = t[i].column;
            auto value = [&](double &out, const char *what) {
                if (i + 1 >= t.size() || !parse_number(t[i + 1].text, out)) {
                    error(i + 1 < t.size() ? t[i + 1].column : key_col, std::string("expected a number after ") + what);
                    ok = false;
                    i = t.size();
                    return false;
                }
                i += 2;
                return true;
            };
            if (key == "FC") {
                places.freq = at(i + 1 < t.size() ? t[i + 1].column : key_col);
                if (!value(b.freq_hz, "Fc")) break;
                has_fc = true;
                if (i < t.size() && upper(t[i].text) == "HZ") ++i;
                else if (i < t.size() && upper(t[i].text) == "KHZ") {
                    b.freq_hz *= 1000.0;
                    ++i;
                }
            } else if (key == "GAIN") {
                places.gain = at(i + 1 < t.size() ? t[i + 1].column : key_col);
                if (!value(b.gain_db, "Gain")) break;
                has_gain = true;
                if (i < t.size() && upper(t[i].text) == "DB") ++i;
            } else if (key == "Q") {
                places.q = at(i + 1 < t.size() ? t[i + 1].column : key_col);
                if (!value(b.q, "Q")) break;
                has_q = true;
            } else if (key == "BW" || key == "BW/60") {
                error(key_col, "a bandwidth (BW) cannot be taken; give the filter's Q instead");
                return;
            } else {
                error(key_col, "unexpected \"" + t[i].text + "\"; a filter reads Fc <Hz> Hz Gain <dB> dB Q <Q>");
                return;
            }
        }
        if (!ok) return;
        if (!has_fc) { error(type_col, "the filter has no Fc (its frequency in Hz)"); ok = false; }
        if (!has_gain) { error(type_col, "the filter has no Gain (in dB)"); ok = false; }
        if (!has_q && b.type == BandType::peak) { error(type_col, "the peaking filter has no Q"); ok = false; }
        if (!has_q) b.q = 0.71;
        if (!ok) return;
        b.where = places.freq;
        detail::check_band(b, has_q, places, r.errors, r.warnings);

        filters.push_back(b);
        for (size_t c = 0; c < PEQ_MAX_CHANNELS; ++c) {
            if (!selected[c]) continue;
            per_channel[c].push_back(filters.size() - 1);
            if (per_channel[c].size() > PEQ_MAX_BANDS && !reported_full[c]) {
                reported_full[c] = true;
                error(type_col, "more than 10 filters" +
                                    (sections ? " for channel " + std::to_string(c + 1) : std::string()) +
                                    ": a channel runs exactly one group of at most 10 bands; remove or merge filters");
                if (!sections) break;
            }
        }
    }

    void line(std::string_view raw) {
        std::string text(raw);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (auto hash = text.find('#'); hash != std::string::npos) text.resize(hash);
        const std::string trimmed = trim(text);
        if (trimmed.empty()) return;
        const size_t colon = text.find(':');
        const std::string head = colon == std::string::npos ? std::string() : upper(trim(text.substr(0, colon)));
        const int head_column = static_cast<int>(text.find_first_not_of(" \t")) + 1;
        const auto rest = colon == std::string::npos ? std::vector<Token>{} : tokens(text, colon + 1);

        if (head == "PREAMP") return preamp(rest, head_column);
        if (head == "CHANNEL") return channel(rest, head_column);
        if (head.rfind("FILTER", 0) == 0) {
            const std::string num = trim(head.substr(6));
            if (std::all_of(num.begin(), num.end(), [](unsigned char c) { return std::isdigit(c); }))
                return filter(rest, head_column);
        }
        // REW writes a header before its filters.
        const std::string u = upper(trimmed);
        for (const char *p : {"FILTER SETTINGS FILE", "ROOM EQ", "DATED:", "NOTES:", "EQUALISER:", "EQUALIZER:", "AVERAGE"})
            if (u.rfind(p, 0) == 0) return;
        for (const char *p : {"INCLUDE", "CONVOLUTION", "COPY", "DEVICE", "GRAPHICEQ", "EVAL", "IF", "ELSEIF", "ELSE",
                              "ENDIF", "DELAY", "STAGE", "LOUDNESSCORRECTION"})
            if (head == p) {
                error(head_column, "the Equalizer APO command " + trim(text.substr(0, colon)) +
                                       " is not supported; only Preamp, Filter and Channel lines are");
                return;
            }
        warn(head_column, "line ignored: not a Preamp, Filter or Channel line");
    }

    void finish() {
        auto &s = r.settings;
        if (!sections) {
            Group g;
            g.name = "all channels";
            g.where = Location{file, 1, 1, {}};
            g.bands = filters;
            if (g.bands.size() > PEQ_MAX_BANDS) g.bands.resize(PEQ_MAX_BANDS);
            s.groups.push_back(g);
        } else {
            // Channels with the same filter list share one group.
            std::vector<std::vector<size_t>> lists;
            for (size_t c = 0; c < PEQ_MAX_CHANNELS; ++c) {
                auto it = std::find(lists.begin(), lists.end(), per_channel[c]);
                int index;
                if (it == lists.end()) {
                    lists.push_back(per_channel[c]);
                    index = static_cast<int>(lists.size()) - 1;
                    Group g;
                    g.where = Location{file, 1, 1, {}};
                    for (size_t k = 0; k < per_channel[c].size() && k < PEQ_MAX_BANDS; ++k)
                        g.bands.push_back(filters[per_channel[c][k]]);
                    s.groups.push_back(g);
                } else {
                    index = static_cast<int>(it - lists.begin());
                }
                s.channel_group.push_back(index);
                auto &name = s.groups[static_cast<size_t>(index)].name;
                name += (name.empty() ? "channel " : ", ") + std::to_string(c + 1);
            }
        }
        if (filters.empty()) r.warnings.push_back({Location{file, 0, 0, {}}, "no active filter in the file"});
        if (preamp_seen)
            detail::check_master_gain(s.master_gain_db, s.master_gain_where, r.errors, r.warnings);
    }
};

}  // namespace

Result read_import(std::string_view text, const std::string &file) {
    Result r;
    r.settings.source = file;
    Parser p(r, file);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        ++p.line_no;
        p.line(text.substr(start, end - start));
        start = end + 1;
    }
    p.finish();
    return r;
}

}  // namespace peq_settings
