// Magnitude responses of second-order sections on a frequency grid: the
// audio-EQ-cookbook biquads the desktop programs realise, and the sections
// the library's coefficient words realise (the words generate_coef stores,
// not the doubles before rounding).
#pragma once

#include <vector>

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "peq_settings/settings.hpp"

namespace peq_settings {

// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2)
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
};

// The cookbook's peaking and shelving biquads at `rate`. A shelf whose
// slope is too steep for its gain (the cookbook's square root of a negative
// number) has no biquad: false.
bool cookbook_biquad(const CookbookFilter &filter, double rate, Biquad &out);
// The cookbook's Q of a peak given by Q or bandwidth (the bandwidth between
// the half-gain points, in octaves, as the cookbook defines it digitally).
double cookbook_peak_q(const CookbookFilter &filter, double rate);

// The section of the library's coefficient words: each word is a Q31 value
// over scale x a0, the feedback words negated.
Biquad words_biquad(const peq_coef &coef);
// The words the library designs for a record band (generate_coef).
Biquad record_biquad(int rate, const peq_band &band);

// Frequencies with phi = sin^2(w/2): |H(e^jw)|^2 of a biquad is
// ((b0 + b1 + b2)^2 - 4 phi (b0 b1 + b1 b2 + 4 b0 b2) + 16 phi^2 b0 b2) over
// the same in a, a form that keeps its precision at low frequencies.
struct Grid {
    std::vector<double> freq_hz, phi;

    void add(double freq, double rate);
    size_t size() const { return freq_hz.size(); }
    void sort_unique(double rate);
};

// `points` frequencies evenly spaced in log frequency from lo to hi.
Grid log_grid(double lo_hz, double hi_hz, int points, double rate);

double magnitude_db(const Biquad &s, double phi);
// Adds |H| in dB at every grid point to `acc`.
void add_magnitude_db(const Biquad &s, const Grid &grid, std::vector<double> &acc);
std::vector<double> magnitude_db(const Biquad &s, const Grid &grid);

}  // namespace peq_settings
