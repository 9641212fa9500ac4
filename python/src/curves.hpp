// Designs and responses: one band's coefficient words with the double
// design they are rounded from, and the curves of every group a record
// runs (the double design, the words, and the library's frame path
// measured). No Python here.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "peq/peq.h"
#include "peq_settings/settings.hpp"

namespace peq_python {

struct BandDesign {
    peq_band band{};                 // record units
    std::array<int32_t, 6> words{};  // neg_a1, b0, b2, scale, neg_a2, b1
    int32_t scale = 0;
    std::array<double, 6> designed{};  // scipy SOS row [b0 b1 b2 1 a1 a2] of the double design
    std::array<double, 6> of_words{};  // the same row of the coefficient words
};

// "peak", "lowshelf", "highshelf", "lowpass", "highpass"; BadValue with the
// tool's `peq design` message for a value it refuses.
BandDesign design_band(const std::string &type, double fc, double gain, double q, int rate);

struct GroupCurves {
    std::string label;
    std::vector<int> channels;  // 0-based
    std::vector<peq_band> bands;
    std::vector<std::array<double, 6>> designed_sos, words_sos;
    std::vector<double> designed_db, words_db, measured_db;
};

// The curves at `freqs` (Hz) of every group the record runs on eight
// channels; zero-phase mode gives |H|^2 (each band runs twice) with the
// gains as the module delivers them (as written with as_device). The
// measured curve is the impulse response of the library's 32-bit frame
// path, the gain stage and the rounding's constant offset taken out; it
// follows the words from about 30 Hz up (below, the rounding's dead band
// holds part of the impulse's low end). In zero-phase mode, where an
// impulse sees only its own block, it is left empty.
std::vector<GroupCurves> response_curves(const peq_settings::Settings &settings, int rate,
                                         const std::vector<double> &freqs, bool measure,
                                         bool as_device);

}  // namespace peq_python
