// The measured curves of `peq response --measure`: the library's real frame
// path, one channel per band group, primed past the regeneration sweep.
//
// Long noise goes through and the averaged transfer function (Welch: cross
// spectrum over input spectrum, Hann-windowed half-overlapping segments)
// is measured, which is what a listener gets: in real time the path is a
// linear time-invariant system up to its rounding, and zero-phase mode
// switches blocks, which an impulse would see only where it falls. Where
// the rounding outweighs the stimulus (the lowest frequencies at high
// rates) the curve is left out rather than drawn false. Master gain is
// taken out.
#pragma once

#include <vector>

#include "response_math.hpp"

namespace peq_tool {

// Fills measured_db and measured_deg of every group in `set` at set.freqs.
// max_gain: the largest gain of any partial cascade, to keep the stimulus
// clear of overload.
void measure_response(const std::vector<std::vector<peq_band>> &groups,
                      const peq_settings::Settings &settings, const ResponseOptions &options,
                      double max_gain, ResponseSet &set);

}  // namespace peq_tool
