// The search over one band's record values (tenths of Hz, dB and Q) that
// both the import conversion and the target fit finish with.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "peq/peq.h"
#include "peq_settings/cookbook.hpp"

namespace peq_settings::detail {

// The record values a band may take at a rate: 1 Hz to below half the
// rate, the gains whose words cannot saturate, Q 0.1 to 100.
struct RecordLimits {
    int32_t fc_min = 10, fc_max = 0, gain_min = -600, gain_max = 0, q_min = 1, q_max = 1000;
};
RecordLimits record_limits(int32_t type, int rate);
void clamp(peq_band &band, const RecordLimits &limits);

// Whether the rate runs the band (the host kit's rule for bands whose
// rounding keeps a tone or a constant going), and the band nearest it that
// the rate runs: a peak too narrow for its frequency takes the highest Q
// that runs there, then the frequency moves into the range its type, gain
// and Q take. A band no frequency runs becomes 0 dB, a band of nothing.
bool runs(const peq_band &band, int rate);
peq_band runnable_band(peq_band band, int rate);

// How far the search may move a band's frequency and Q from its start: a
// factor either way. The start is already close to the best record; a
// search let loose could trade a defect where its cost does not look for a
// smaller cost where it does (a 0 dB band walked to half the rate).
inline constexpr double search_span = 2.0;

// Coarse-to-fine pattern search from `start` (clamped), then the full
// neighbourhood of single steps until no neighbour is better, within
// search_span of the start's frequency and Q. Shelves keep their q.
// Returns the best band; `cost` of it in best_cost.
peq_band search_band(peq_band start, const RecordLimits &limits,
                     const std::function<double(const peq_band &)> &cost, double &best_cost);

// The cost the searches minimise: the largest |error|, with a little of the
// RMS to prefer the smaller error among equal maxima.
struct ErrorStats {
    double max = 0, rms = 0;
    double cost() const { return max + 1e-3 * rms; }
};
ErrorStats error_stats(const std::vector<double> &got, const std::vector<double> &want);

}  // namespace peq_settings::detail
