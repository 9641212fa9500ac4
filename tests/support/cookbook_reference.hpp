// An independent reference for imports: the peaking and shelving biquads of
// Robert Bristow-Johnson's "Cookbook formulae for audio EQ biquad filter
// coefficients", written here from the published formulas, and the response
// of the coefficient words the library designs for a record band, as the
// record defines them (Q31 words of each coefficient over scale x a0, the
// feedback words negated). Both are evaluated as complex H(e^jw).
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace peq::test {

struct CookbookRef {
    enum Kind { peak, low_shelf, high_shelf } kind = peak;
    double f0 = 1000, gain_db = 0;
    // One of: Q; bandwidth in octaves (peaks); shelf slope S.
    double q = 0, bw_oct = 0, slope = 0;
};

struct Coefs {
    double b0, b1, b2, a0, a1, a2;
};

inline Coefs cookbook_coefs(const CookbookRef &c, double fs) {
    const double A = std::pow(10.0, c.gain_db / 40.0);
    const double w0 = 2.0 * M_PI * c.f0 / fs;
    const double cs = std::cos(w0), sn = std::sin(w0);
    double alpha;
    if (c.bw_oct > 0)
        alpha = sn * std::sinh(std::log(2.0) / 2.0 * c.bw_oct * w0 / sn);
    else if (c.slope > 0)
        alpha = sn / 2.0 * std::sqrt((A + 1.0 / A) * (1.0 / c.slope - 1.0) + 2.0);
    else
        alpha = sn / (2.0 * (c.q > 0 ? c.q : 1.0 / std::sqrt(2.0)));
    const double sa = 2.0 * std::sqrt(A) * alpha;
    switch (c.kind) {
        case CookbookRef::peak:
            return {1 + alpha * A, -2 * cs, 1 - alpha * A, 1 + alpha / A, -2 * cs, 1 - alpha / A};
        case CookbookRef::low_shelf:
            return {A * ((A + 1) - (A - 1) * cs + sa), 2 * A * ((A - 1) - (A + 1) * cs),
                    A * ((A + 1) - (A - 1) * cs - sa), (A + 1) + (A - 1) * cs + sa,
                    -2 * ((A - 1) + (A + 1) * cs),     (A + 1) + (A - 1) * cs - sa};
        case CookbookRef::high_shelf:
            return {A * ((A + 1) + (A - 1) * cs + sa), -2 * A * ((A - 1) + (A + 1) * cs),
                    A * ((A + 1) + (A - 1) * cs - sa), (A + 1) - (A - 1) * cs + sa,
                    2 * ((A - 1) - (A + 1) * cs),      (A + 1) - (A - 1) * cs - sa};
    }
    return {1, 0, 0, 1, 0, 0};
}

inline std::complex<double> eval(const Coefs &k, double fs, double f) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / fs), z2 = z1 * z1;
    return (k.b0 + k.b1 * z1 + k.b2 * z2) / (k.a0 + k.a1 * z1 + k.a2 * z2);
}

inline double db(std::complex<double> h) {
    return 20.0 * std::log10(std::abs(h));
}

inline double cookbook_db(const CookbookRef &c, double fs, double f) {
    return db(eval(cookbook_coefs(c, fs), fs, f));
}

// The library's words for a record band, as a section.
inline Coefs words_coefs(const peq_band &band, int fs) {
    peq_coef w{};
    generate_coef(fs, &band, &w);
    const double k = w.scale / 2147483648.0;
    return {w.b0 * k, w.b1 * k, w.b2 * k, 1.0, -w.neg_a1 * k, -w.neg_a2 * k};
}

inline double words_db(const peq_band &band, int fs, double f) {
    return db(eval(words_coefs(band, fs), fs, f));
}

// A dense log grid over the range the imports are judged on: 20 Hz to the
// lesser of 20 kHz and 0.45 fs.
inline std::vector<double> judged_frequencies(double fs, int points = 3000) {
    std::vector<double> f;
    const double hi = std::min(20000.0, 0.45 * fs);
    for (int i = 0; i < points; ++i) f.push_back(20.0 * std::pow(hi / 20.0, i / (points - 1.0)));
    return f;
}

}  // namespace peq::test
