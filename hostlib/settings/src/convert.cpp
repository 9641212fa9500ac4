// Cookbook filters to record bands: the exact relation of the two designs,
// then a search of the neighbouring record values on the words' response.
#include "peq_settings/convert.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "checks.hpp"
#include "lattice.hpp"
#include "peq_settings/target.hpp"

namespace peq_settings {

namespace {

// Turns cookbook filters and target curves into bands the record can hold, and measures how far
// the result strays from its source. convert_sources works group by group. A target curve goes to
// fit_target; a cookbook filter gets its starting band from the closed formulas, and then a search
// over nearby record values compares magnitudes in dB. Fitted values replace the band's own, while
// deviations become notes, warnings or errors in the report. The formulas and grids depend on the
// sample rate, so the result holds for that rate alone.
constexpr double pi = std::numbers::pi;

// The shelf's midpoint moves by 10^(|gain| / 80) in the prewarped frequency.
double shift_prewarped(double f, double factor, double rate) {
    // tan takes the frequency to the scale where the factor applies and atan brings it back. The
    // input must lie below half the rate, where tan has its pole.
    return rate / pi * std::atan(std::tan(pi * f / rate) * factor);
}

// A boost and a cut of the same size give the same factor, and the caller picks the direction. For
// 12 dB it is 10^0.15, about 1.41.
double shelf_factor(double gain_db) {
    return std::pow(10.0, std::fabs(gain_db) / 80.0);
}

}  // namespace

// At low sample rates the top comes down with the rate instead of staying at the fixed limit.
double fit_top_hz(double rate) {
    return std::min(fit_high_hz, fit_top_fraction * rate);
}

Grid fit_grid(double rate, int points) {
    return log_grid(fit_low_hz, fit_top_hz(rate), points, rate);
}

namespace {
// The search's grid: the fit's, and on to half the rate, where a band's
// words act too (and where a band near 0 dB would ring unseen).
Grid search_grid(double rate, int points) {
    Grid g = fit_grid(rate, points);
    const double top = fit_top_hz(rate), half = rate / 2.0;
    constexpr int above = 24;
    // Even steps that end exactly at half the rate. k starts at 1 because the fit's grid already
    // ends at top.
    for (int k = 1; k <= above; ++k) g.add(top + (half - top) * k / above, rate);
    return g;
}
}  // namespace

void add_peak_points(Grid &grid, double centre, double q, double rate) {
    // About the bandwidth between the half-gain points, in octaves.
    const double bw = 2.0 * std::asinh(1.0 / (2.0 * std::max(q, 0.05))) / std::log(2.0);
    for (int k = -12; k <= 12; ++k) {
        const double f = centre * std::pow(2.0, k * bw / 8.0);
        if (f >= fit_low_hz && f <= fit_top_hz(rate)) grid.add(f, rate);
    }
    grid.sort_unique(rate);
}

// Tells whether a library band can have the filter's shape, so that only rounding separates them.
// convert_group relies on it: a shelf of another slope can be refused, but one of this shape gets
// a warning at most.
bool library_shape(const CookbookFilter &f) {
    if (f.type == BandType::peak) return true;
    if (f.width == CookbookFilter::Width::slope) return std::fabs(f.width_value - 1.0) < 1e-9;
    return std::fabs(f.width_value - butterworth_q) < 5e-4;
}

// The peak's Q grows with the size of the gain: at 12 dB the factor is 10^0.3, so a cookbook Q of
// 1 becomes about 2. A low shelf's frequency moves down and a high shelf's up. The shelf's own
// width is dropped here, as the library's shelf has just one.
LibraryValues library_values(const CookbookFilter &f, double rate) {
    if (f.type == BandType::peak)
        return {f.freq_hz, f.gain_db,
                cookbook_peak_q(f, rate) * std::pow(10.0, std::fabs(f.gain_db) / 40.0)};
    const double k = shelf_factor(f.gain_db);
    const double fc = shift_prewarped(f.freq_hz, f.type == BandType::low_shelf ? 1.0 / k : k, rate);
    return {fc, f.gain_db, butterworth_q};
}

// The inverse of library_values, so a change to either formula has to be made in both. For a shelf
// v.q is ignored.
CookbookFilter cookbook_of(BandType type, const LibraryValues &v, double rate) {
    CookbookFilter f;
    f.type = type;
    f.gain_db = v.gain_db;
    if (type == BandType::peak) {
        f.freq_hz = v.fc_hz;
        f.width_value = v.q / std::pow(10.0, std::fabs(v.gain_db) / 40.0);
    } else {
        const double k = shelf_factor(v.gain_db);
        f.freq_hz = shift_prewarped(v.fc_hz, type == BandType::low_shelf ? k : 1.0 / k, rate);
        f.width_value = butterworth_q;
    }
    return f;
}

// Record values are whole tenths: an fc of 10000 means 1000 Hz and a gain of -35 means -3.5 dB.
CookbookFilter cookbook_equivalent(const peq_band &b, double rate) {
    return cookbook_of(static_cast<BandType>(b.type), {b.fc / 10.0, b.gain / 10.0, b.q / 10.0},
                       rate);
}

// Rounds to tenths first and clamps after, so the band handed to the search already lies within
// the record's limits.
peq_band record_band_of(const CookbookFilter &f, int rate) {
    const LibraryValues v = library_values(f, rate);
    peq_band b{to_tenths(v.fc_hz), to_tenths(v.gain_db), to_tenths(v.q),
               static_cast<int32_t>(f.type)};
    detail::clamp(b, detail::record_limits(b.type, rate));
    return b;
}

// The result is not ok when the cookbook has no such shelf, and its band must not be used then.
// The frequency has to lie below half the rate, which convert_group checks before calling.
BandFit fit_cookbook_band(const CookbookFilter &f, int rate) {
    BandFit fit;
    Biquad source;
    if (!cookbook_biquad(f, rate, source)) return fit;
    fit.ok = true;
    const peq_band start = record_band_of(f, rate);
    const auto limits = detail::record_limits(start.type, rate);

    Grid grid = search_grid(rate, 160);
    const double q = f.type == BandType::peak ? cookbook_peak_q(f, rate) : f.width_value;
    if (f.type == BandType::peak) add_peak_points(grid, f.freq_hz, q, rate);
    const std::vector<double> want = magnitude_db(source, grid);
    double cost = 0;
    // Each candidate is judged by the response of its real coefficient words, so their rounding
    // counts in the choice as well as the tenths of the record.
    fit.band = detail::search_band(
        start, limits,
        [&](const peq_band &b) {
            return detail::error_stats(magnitude_db(record_biquad(rate, b), grid), want).cost();
        },
        cost);

    // The residual is reported on a finer grid than the search's.
    Grid fine = fit_grid(rate, residual_points);
    if (f.type == BandType::peak) add_peak_points(fine, f.freq_hz, q, rate);
    fit.residual_db = detail::error_stats(magnitude_db(record_biquad(rate, fit.band), fine),
                                          magnitude_db(source, fine))
                          .max;
    return fit;
}

namespace {

std::string db2(double v) {
    return detail::format_number(v, 2) + " dB";
}

struct Limits {
    double shelf_db, target_db;
};

void convert_group(Group &g, int rate, const Limits &limit, ConversionReport &rep) {
    Grid fine = fit_grid(rate, residual_points);
    if (g.target) {
        const TargetCurve &t = *g.target;
        // The wanted curve is the target plus the group's own filters; filters in series multiply,
        // so their decibels add.
        auto want = [&](double f) {
            double db = t.at(f);
            for (const auto &cf : g.target_filters) {
                Biquad s;
                if (cookbook_biquad(cf, rate, s))
                    db += magnitude_db(s, std::pow(std::sin(pi * f / rate), 2));
            }
            return db;
        };
        const TargetFit fit = fit_target(want, PEQ_MAX_BANDS, rate);
        g.bands.clear();
        for (const auto &rb : fit.bands) {
            Band b;
            b.type = static_cast<BandType>(rb.type);
            b.freq_hz = rb.fc / 10.0;
            b.gain_db = rb.gain / 10.0;
            b.q = rb.q / 10.0;
            b.where = g.where;
            g.bands.push_back(b);
        }
        g.residual_db = fit.max_error_db;
        g.rms_db = fit.rms_error_db;
        // Written as a negated comparison so that an error that is not a number is refused too.
        // The fitted bands and their errors are already stored in the group by now.
        if (!(fit.max_error_db <= limit.target_db)) {
            rep.errors.push_back(
                {g.where, "the target curve of " + g.name + " cannot be followed with " +
                              std::to_string(PEQ_MAX_BANDS) + " bands: the best fit at " +
                              std::to_string(rate) + " Hz is off by up to " +
                              db2(fit.max_error_db) + " (RMS " + db2(fit.rms_error_db) +
                              "), above the " + db2(limit.target_db) +
                              " accepted; smooth the curve, or raise the limit with --max-error"});
            return;
        }
        rep.notes.push_back({g.where, "the target curve of " + g.name + " is fitted with " +
                                          std::to_string(fit.bands.size()) + " bands at " +
                                          std::to_string(rate) + " Hz: largest error " +
                                          db2(fit.max_error_db) + ", RMS " + db2(fit.rms_error_db) +
                                          " from 20 Hz to " +
                                          detail::format_number(fit_top_hz(rate), 0) + " Hz"});
        return;
    }

    // A source filter of 0 dB changes nothing: no band stands for it (a
    // record band of 0 dB still has words, and rounding, of its own).
    std::erase_if(g.bands, [&](const Band &b) {
        // Judged in tenths, as the record would round it: a gain of 0.04 dB counts as 0. Bands
        // without a cookbook source are kept at any gain.
        if (!b.cookbook || to_tenths(b.cookbook->gain_db) != 0) return false;
        rep.notes.push_back(
            {b.where, b.written + ": a filter of 0 dB changes nothing; no band is made for it"});
        return true;
    });

    std::vector<double> source(fine.size(), 0.0), ours(fine.size(), 0.0);
    bool any = false;
    for (auto &b : g.bands) {
        if (!b.cookbook) {
            // A band given in the library's own terms goes into both sums alike, so it adds no
            // difference to the group's error.
            add_magnitude_db(record_biquad(rate, to_record_band(b)), fine, source);
            add_magnitude_db(record_biquad(rate, to_record_band(b)), fine, ours);
            continue;
        }
        any = true;
        const CookbookFilter &cf = *b.cookbook;
        // Such a band keeps its written values, because the conversion formulas do not hold from
        // half the rate upwards.
        if (to_tenths(cf.freq_hz) >= to_tenths(rate / 2.0)) continue;  // the stream check names it
        const BandFit fit = fit_cookbook_band(cf, rate);
        if (!fit.ok) {
            rep.errors.push_back(
                {b.where, b.written + ": the slope is too steep for a shelf of " +
                              detail::format_db(cf.gain_db) +
                              " (the cookbook's shelf has no such shape); give a smaller slope"});
            continue;
        }
        // Only the band's own values are replaced. The cookbook copy stays, so another conversion
        // would start from the source filter and not from this rounded result.
        b.freq_hz = fit.band.fc / 10.0;
        b.gain_db = fit.band.gain / 10.0;
        b.q = fit.band.q / 10.0;
        b.residual_db = fit.residual_db;
        Biquad s;
        // The return value can be ignored: fit.ok has already shown that this shelf exists.
        cookbook_biquad(cf, rate, s);
        add_magnitude_db(s, fine, source);
        add_magnitude_db(record_biquad(rate, fit.band), fine, ours);
        const std::string at_rate = " at " + std::to_string(rate) + " Hz";
        if (!library_shape(cf) && !(fit.residual_db <= limit.shelf_db)) {
            rep.errors.push_back(
                {b.where, b.written +
                              ": the library's shelves have the slope S 1 (Q 0.71); the closest "
                              "one differs from this shelf by up to " +
                              db2(fit.residual_db) + at_rate + ", above the " +
                              db2(limit.shelf_db) +
                              " accepted; give Q 0.71 or a 12 dB slope, or raise the limit with "
                              "--max-error"});
        } else if (fit.residual_db > residual_warning_db) {
            rep.warnings.push_back(
                {b.where,
                 b.written + ": reproduced within " + db2(fit.residual_db) + at_rate +
                     (library_shape(cf) ? " (the record's 0.1 Hz, 0.1 dB and tenths of Q)"
                                        : " by the library's shelf of slope S 1 (Q 0.71)")});
        }
    }
    // Without a cookbook band both sums are equal, so there is no error to record for the group.
    if (!any) return;
    const auto stats = detail::error_stats(ours, source);
    g.residual_db = stats.max;
    g.rms_db = stats.rms;
    // Errors of several bands can add up although each is small. With a single band its own
    // warning has already said it.
    if (stats.max > residual_warning_db && g.bands.size() > 1)
        rep.warnings.push_back(
            {g.where, g.name + ": the " + std::to_string(g.bands.size()) +
                          " bands together differ from the source's curve by up to " +
                          db2(stats.max) + " at " + std::to_string(rate) + " Hz"});
}

}  // namespace

// Settings without source definitions are returned untouched, with converted_rate unchanged.
// Otherwise the rate is recorded even if the report holds errors, so callers have to look at the
// report.
ConversionReport convert_sources(Settings &s, int rate) {
    ConversionReport rep;
    if (!s.has_source_definitions()) return rep;
    const Limits limit{s.shelf_error_limit_db(), s.target_error_limit_db()};
    for (auto &g : s.groups) convert_group(g, rate, limit, rep);
    s.converted_rate = rate;
    return rep;
}

void append(Result &r, ConversionReport rep) {
    for (auto &d : rep.errors) r.errors.push_back(std::move(d));
    for (auto &d : rep.warnings) r.warnings.push_back(std::move(d));
    for (auto &d : rep.notes) r.notes.push_back(std::move(d));
}

}  // namespace peq_settings
