// Target curves: reading them (an AutoEQ GraphicEQ line, CSV or REW text of
// frequency and dB) and fitting record bands to them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "peq/peq.h"
#include "peq_settings/settings.hpp"

namespace peq_settings {

// "GraphicEQ: 20 -1.2; 21 -1.1; ..." (the values after the colon): pairs of
// frequency and dB separated by ';'. Problems go to errors at `at`.
bool parse_graphic_eq(std::string_view values, const Location &at, TargetCurve &out,
                      std::vector<Diagnostic> &errors);
// A whole target file: a GraphicEQ line, or lines of frequency and dB
// (separated by blanks, ',' or ';'; REW's '*' comments and any header
// lines without numbers are skipped; a third column, REW's phase, is ignored).
bool parse_target(std::string_view text, const std::string &file, TargetCurve &out,
                  std::vector<Diagnostic> &errors);

// Curves in series (several GraphicEQ lines on one channel) add in dB; a
// sum beyond +-60 dB is an error at `at`.
bool sum_curves(const std::vector<const TargetCurve *> &curves, const Location &at,
                TargetCurve &sum, std::vector<Diagnostic> &errors);

struct TargetFit {
    std::vector<peq_band> bands;  // record values, in frequency order
    double max_error_db = 0.0, rms_error_db = 0.0;
};

// Fits at most max_bands peaking and shelving bands to target_db(f) over
// 20 Hz to the lesser of 20 kHz and 0.45 fs: a search in the cookbook
// family equal to the library's shapes (peaks, shelves of S 1), then the
// record values, refined on the response of the coefficient words. Errors
// are those of the words' chain against the target.
TargetFit fit_target(const std::function<double(double)> &target_db, int max_bands, int rate);

}  // namespace peq_settings
