// Reading target curves in the forms users have: AutoEQ's GraphicEQ.txt
// (one "GraphicEQ:" line), CSV exports and REW's text export.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "checks.hpp"
#include "text_pieces.hpp"
#include "peq_settings/target.hpp"

namespace peq_settings {

namespace {

// Succeeds only when strtod consumes the whole field, so "12Hz" fails, and when the value is
// finite, so "nan" and an overflowing "1e999" fail too. `out` may be overwritten even on failure;
// use it only after true.
bool number(const std::string &s, double &out) {
    if (s.empty()) return false;
    char *end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

// Splits at runs of separators and drops empty fields, so "20,,-1.5" gives the two fields "20" and
// "-1.5". With `semicolon_pairs` a ';' is kept as part of a field, because there it divides
// points, not columns.
std::vector<std::string> fields(std::string_view line, bool semicolon_pairs) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : line) {
        const bool sep = std::isspace(static_cast<unsigned char>(c)) || c == ',' ||
                         (!semicolon_pairs && c == ';');
        if (sep) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Sorted by frequency, duplicates merged, at least two points.
bool finish(TargetCurve &t, const Location &at, std::vector<Diagnostic> &errors) {
    // Sorts indices instead of the two arrays, so each gain stays with its frequency. The sort has
    // to be stable: points of equal frequency keep their input order, which the merge below relies
    // on.
    std::vector<size_t> order(t.freq_hz.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return t.freq_hz[a] < t.freq_hz[b]; });
    TargetCurve s;
    for (size_t i : order) {
        // The later point wins: 100 Hz at 1 dB followed by 100 Hz at 3 dB leaves one point at 3
        // dB.
        if (!s.freq_hz.empty() && s.freq_hz.back() == t.freq_hz[i]) {
            s.gain_db.back() = t.gain_db[i];
            continue;
        }
        s.freq_hz.push_back(t.freq_hz[i]);
        s.gain_db.push_back(t.gain_db[i]);
    }
    t = s;
    // Counted after merging, so two points at the same frequency are still too few.
    if (t.freq_hz.size() < 2) {
        errors.push_back({at, "a target curve needs at least two points of frequency and dB"});
        return false;
    }
    return true;
}

// The points of a curve as read, with those out of range counted: a file
// of absolute levels (REW's SPL export, around 75 dB) has hundreds of them
// and gets one explanation instead of one error per point.
struct Points {
    // Both references belong to the caller and must outlive this object; accepted points go
    // straight into the caller's curve, while problems stay here until report().
    Points(TargetCurve &curve, std::vector<Diagnostic> &list) : out(curve), errors(list) {}
    TargetCurve &out;
    std::vector<Diagnostic> &errors;
    // `loud` is independent of `bad`: a point can be loud and still be accepted.
    size_t total = 0, loud = 0, bad = 0;
    std::optional<Diagnostic> first_bad;

    void add(double f, double db, const Location &at) {
        ++total;
        std::string problem;
        // Written as a negation so that a NaN frequency is refused as well.
        if (!(f > 0.0) || f > 1e6)
            problem = "frequency " + detail::format_number(f, 2) +
                      " Hz is out of range; accepted above 0 Hz";
        else if (std::fabs(db) > limits::max_target_db)
            problem = "gain " + detail::format_number(db, 2) +
                      " dB is out of range; accepted -60 to +60 dB";
        // Counts high positive gains only, before the point is accepted or refused, so that
        // report() can judge the level of the whole file. Deep cuts don't count, since absolute
        // levels are positive.
        if (db > limits::max_target_db / 2) ++loud;
        if (problem.empty()) {
            out.freq_hz.push_back(f);
            out.gain_db.push_back(db);
            return;
        }
        if (!first_bad) first_bad = Diagnostic{at, problem};
        ++bad;
    }

    // Appends the problems; false when there were any.
    bool report(const std::string &file) {
        if (bad == 0) return true;
        // More than half of all points must be loud. With 100 points, 70 at 75 dB and 30 at 50 dB,
        // 70 are refused but all 100 are loud, so the single explanation replaces the range
        // errors. A lone bad point gets its own message instead.
        if (bad > 1 && 2 * loud > total) {
            errors.push_back(
                {first_bad->where,
                 std::to_string(loud) + " of the " + std::to_string(total) + " points of " + file +
                     " are above +30 dB: these are absolute levels (a measurement's SPL, as REW "
                     "exports it), not a target in dB around 0; give the correction to apply, e.g. "
                     "the target minus the measurement, normalised to 0 dB at 1 kHz"});
            return false;
        }
        errors.push_back(*first_bad);
        if (bad > 1)
            errors.push_back({Location{}, std::to_string(bad - 1) + " more point" +
                                              (bad == 2 ? "" : "s") + " of " + file +
                                              " out of range"});
        return false;
    }
};

}  // namespace

bool parse_graphic_eq(std::string_view values, const Location &at, TargetCurve &out,
                      std::vector<Diagnostic> &errors) {
    out = {};
    // `errors` may already hold entries from earlier input; only growth beyond this count makes
    // the call fail.
    const size_t before = errors.size();
    Points points(out, errors);
    detail::for_each_piece(values, ';', [&](std::string_view piece, int index) {
        const auto pair = fields(piece, true);
        // An empty piece, such as the one after a trailing ';', is no error.
        if (pair.empty()) return true;
        double f, db;
        if (pair.size() != 2 || !number(pair[0], f) || !number(pair[1], db)) {
            errors.push_back(
                {at, "GraphicEQ point " + std::to_string(index) +
                         " is not a frequency and a gain, as in \"GraphicEQ: 20 -1.5; 25 -1.2\""});
            return true;
        }
        points.add(f, db, at);
        return true;
    });
    points.report(at.file.empty() ? "the GraphicEQ line" : at.file);
    // The result of report() isn't needed, as its problems show in the error count. finish() runs
    // only without errors, so after a failure `out` may hold unsorted, partial points.
    return errors.size() == before && finish(out, at, errors);
}

bool parse_target(std::string_view text, const std::string &file, TargetCurve &out,
                  std::vector<Diagnostic> &errors) {
    out = {};
    const size_t before = errors.size();
    Points points(out, errors);
    std::optional<bool> graphic_eq;  // the result of a GraphicEQ line, which is the whole target
    detail::for_each_piece(
        detail::without_bom(text), '\n', [&](std::string_view line, int line_no) {
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            const Location at{file, line_no, 1, {}};
            const size_t colon = line.find(':');
            if (colon != std::string_view::npos) {
                // The head is compared in upper case with all white space removed, so "Graphic EQ
                // :" matches too.
                std::string head(line.substr(0, colon));
                std::transform(head.begin(), head.end(), head.begin(),
                               [](unsigned char c) { return std::toupper(c); });
                head.erase(std::remove_if(head.begin(), head.end(),
                                          [](unsigned char c) { return std::isspace(c); }),
                           head.end());
                if (head == "GRAPHICEQ") {
                    // This call clears `out`, discarding rows read before this line, and returning
                    // false then ends the reading.
                    graphic_eq = parse_graphic_eq(line.substr(colon + 1), at, out, errors);
                    return false;
                }
            }
            // Here ';' separates columns as well, so "20;-1.5" reads like "20,-1.5". Columns after
            // the second are ignored.
            const auto cols = fields(line, false);
            double f, db;
            // Comments ('*' in REW, '#') and header rows: lines that do not start
            // with two numbers.
            if (cols.size() >= 2 && number(cols[0], f) && number(cols[1], db))
                points.add(f, db, at);
            return true;
        });
    // Returns before points.report(): the nested call has already reported its own problems, and
    // range errors of rows above the GraphicEQ line don't matter once that line is the whole
    // target.
    if (graphic_eq) return *graphic_eq;
    points.report(file);
    if (errors.size() != before) return false;
    // Tells a file without a single usable row from one with too few points, which finish()
    // reports.
    if (out.freq_hz.empty()) {
        errors.push_back(
            {Location{}, "no target curve in " + file +
                             ": expected a GraphicEQ line or lines of frequency and dB"});
        return false;
    }
    return finish(out, Location{file, 0, 0, {}}, errors);
}

// The sum is taken at the union of all the curves' frequencies: curves with points at 100, 1000
// and at 100, 500 Hz give 100, 500 and 1000 Hz. The pointers must not be null. `sum` is filled
// even when the result is false.
bool sum_curves(const std::vector<const TargetCurve *> &curves, const Location &at,
                TargetCurve &sum, std::vector<Diagnostic> &errors) {
    sum = {};
    for (const auto *c : curves)
        sum.freq_hz.insert(sum.freq_hz.end(), c->freq_hz.begin(), c->freq_hz.end());
    // unique() removes only neighbours that are exactly equal, hence the sort first.
    std::sort(sum.freq_hz.begin(), sum.freq_hz.end());
    sum.freq_hz.erase(std::unique(sum.freq_hz.begin(), sum.freq_hz.end()), sum.freq_hz.end());
    for (double f : sum.freq_hz) {
        double db = 0;
        for (const auto *c : curves) db += c->at(f);
        sum.gain_db.push_back(db);
    }
    // Compares magnitudes but keeps the sign for the message; of equal magnitudes the lowest
    // frequency is named.
    const auto worst =
        std::max_element(sum.gain_db.begin(), sum.gain_db.end(),
                         [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    // Curves that are each within the limit can exceed it together, as two of +40 dB do with +80
    // dB. No curves at all give an empty sum and true.
    if (worst == sum.gain_db.end() || std::fabs(*worst) <= limits::max_target_db) return true;
    const size_t k = static_cast<size_t>(worst - sum.gain_db.begin());
    errors.push_back(
        {at, std::to_string(curves.size()) + " GraphicEQ lines on the same channels add up to " +
                 detail::format_db(*worst) + " at " + detail::format_number(sum.freq_hz[k], 1) +
                 " Hz, beyond the " + detail::format_number(limits::max_target_db, 0) +
                 " dB a target curve may reach; lower or remove a line"});
    return false;
}

}  // namespace peq_settings
