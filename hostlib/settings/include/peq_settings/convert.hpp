// From the definitions of other programs to record values and back.
//
// The library's designs differ from the audio EQ cookbook's: a library peak
// of Q q equals a cookbook peak of Q q / 10^(|gain dB| / 40), and a library
// low shelf at fc a cookbook shelf of S 1 whose midpoint lies where
// tan(pi f / fs) = tan(pi fc / fs) x 10^(|gain dB| / 80) (a high shelf: divided).
// Both are bilinear transforms of the same analog prototypes, so these
// relations are exact; what remains is the record's rounding (0.1 Hz,
// 0.1 dB, tenths of Q), which a search of the neighbouring record values
// minimises, measured on the response of the coefficient words.
#pragma once

#include <vector>

#include "peq_settings/cookbook.hpp"
#include "peq_settings/settings.hpp"

namespace peq_settings {

// Every residual and fit is measured from 20 Hz to the lesser of 20 kHz and
// 0.45 fs, in dB, on a log frequency grid.
inline constexpr double fit_low_hz = 20.0;
inline constexpr double fit_high_hz = 20000.0;
inline constexpr double fit_top_fraction = 0.45;
double fit_top_hz(double rate);
// `points` frequencies over the range; residuals are reported on a grid of
// residual_points.
Grid fit_grid(double rate, int points);
inline constexpr int residual_points = 1200;
// Extra points around a peak's centre, where a narrow peak lies between
// the grid's points.
void add_peak_points(Grid &grid, double centre_hz, double q, double rate);

// Residuals above this are reported as warnings.
inline constexpr double residual_warning_db = 0.1;

// The library band (unrounded) equal to a cookbook filter where the shapes
// agree: every peak, shelves of S 1 (Q 1/sqrt 2); other shelves start there.
struct LibraryValues {
    double fc_hz, gain_db, q;
};
LibraryValues library_values(const CookbookFilter &filter, double rate);
bool library_shape(const CookbookFilter &filter);  // a peak, or a shelf of S 1
// The inverse: the cookbook filter of library values (a peak by Q, a shelf
// of Q 1/sqrt 2), and the one a record band realises.
CookbookFilter cookbook_of(BandType type, const LibraryValues &values, double rate);
CookbookFilter cookbook_equivalent(const peq_band &band, double rate);
// The record values of a filter's library values, rounded and within the
// record's limits at the rate.
peq_band record_band_of(const CookbookFilter &filter, int rate);

struct BandFit {
    peq_band band{};
    double residual_db = 0.0;  // largest |dB| difference of the words from the filter
    bool ok = false;           // false: no cookbook biquad (a slope too steep for the gain)
};
// The record band whose coefficient words come closest to the cookbook
// filter in the largest dB difference over the range.
BandFit fit_cookbook_band(const CookbookFilter &filter, int rate);

struct ConversionReport {
    std::vector<Diagnostic> errors, warnings, notes;
};
// Fits every source definition of `settings` at `rate` (cookbook bands one
// by one, target groups as a whole) and stores the record values and the
// residuals of bands and groups. Errors name shelves and target curves the
// library cannot follow within the settings' limits (shelf_error_limit_db,
// target_error_limit_db); warnings residuals above 0.1 dB.
ConversionReport convert_sources(Settings &settings, int rate);

// Appends a report's diagnostics to a reader's result.
void append(Result &result, ConversionReport report);

}  // namespace peq_settings
