// Frequency responses of band groups, three ways: the library's
// double-precision design before rounding, the fixed-point
// coefficient words the library stores, and the library's real frame path
// measured with long noise (FFT by FFTW3).
#pragma once

#include <complex>
#include <string>
#include <vector>

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "peq_settings/settings.hpp"

namespace peq_tool {

// One second-order section in double precision: H(z) = B(z) / A(z).
struct Section {
    double b[3] = {1, 0, 0};
    double a[3] = {1, 0, 0};
    std::complex<double> at(double freq_hz, double rate) const;
};

// The section of the library's double design before rounding
// (src/predict/peq_predict/biquad_double.hpp): the doubles it converts to words.
// A response value in dB (floored at -240 dB) and its phase in degrees.
double db_of(std::complex<double> h);
double deg_of(std::complex<double> h);

Section designed_section(int rate, const peq_band &band);
// The section the coefficient words realise (Q31 words times scale).
Section section_from_words(const peq_coef &coef);

struct GroupCurve {
    std::string label;
    std::vector<peq_band> bands;  // record units
    std::vector<double> designed_db, designed_deg, words_db, words_deg, measured_db, measured_deg;
    // The measured curve starts here: below it the library's rounding
    // outweighs the stimulus (measured_db is NaN there).
    double measured_from_hz = 0;
    // The response the source file asks for (its cookbook filters, or its
    // target curve), magnitude only; empty when the group has no source.
    std::vector<double> source_db;
};

struct ResponseSet {
    std::string source;
    int rate = PEQ_DEFAULT_SAMPLE_RATE;
    bool zero_phase = false, measured = false, has_source = false;
    int32_t master_gain_record = 0;
    double master_gain_applied_db = 0;
    std::vector<double> freqs;
    std::vector<GroupCurve> groups;
};

struct ResponseOptions {
    int rate = PEQ_DEFAULT_SAMPLE_RATE;
    bool measure = false;
    bool as_device = false;  // zero-phase custom gains as written, not as the tool delivers them
    int bits = 32;
    int frame_len = PEQ_DEFAULT_FRAME_LEN;
    int points = 600;
};

// The responses of every active band group; master gain not included (it
// is noted in the set). In zero-phase mode each band runs twice, so the
// curves are |H|^2 with zero phase; a scene's bands run at half their gain
// there, and so do custom groups as `peq process` delivers them (the
// record as written, with as_device, runs them at their full gain twice).
ResponseSet compute_response(const peq_settings::Settings &settings,
                             const ResponseOptions &options);

}  // namespace peq_tool
