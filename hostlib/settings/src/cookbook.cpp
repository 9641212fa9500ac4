// The audio EQ cookbook's peaking and shelving biquads (R. Bristow-Johnson),
// the library's coefficient words as a section, and magnitudes on a grid.
#include "peq_settings/cookbook.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace peq_settings {

namespace {
// Builds second-order sections from cookbook filters or from the library's coefficient words, and
// evaluates their magnitude in dB. Both end up as the same Biquad, so a source and its record band
// can be compared point by point on one Grid. The Grid keeps sin^2(pi f / rate) beside each
// frequency, which spares the magnitudes any complex arithmetic but ties a grid to one rate.
constexpr double pi = std::numbers::pi;
}

// A bandwidth in octaves depends on frequency and rate; well below half the rate, one octave is a
// Q of about 1.41. The sine is a divisor, so the frequency must lie strictly between 0 and half
// the rate.
double cookbook_peak_q(const CookbookFilter &f, double rate) {
    if (f.width != CookbookFilter::Width::bandwidth_oct) return f.width_value;
    const double w0 = 2.0 * pi * f.freq_hz / rate, sw = std::sin(w0);
    const double alpha = sw * std::sinh(std::log(2.0) / 2.0 * f.width_value * w0 / sw);
    return sw / (2.0 * alpha);
}

bool cookbook_biquad(const CookbookFilter &f, double rate, Biquad &s) {
    const double A = std::pow(10.0, f.gain_db / 40.0);
    const double w0 = 2.0 * pi * f.freq_hz / rate, cw = std::cos(w0), sw = std::sin(w0);
    if (f.type == BandType::peak) {
        const double alpha = sw / (2.0 * cookbook_peak_q(f, rate));
        s = {1.0 + alpha * A, -2.0 * cw, 1.0 - alpha * A,
             1.0 + alpha / A, -2.0 * cw, 1.0 - alpha / A};
        return true;
    }
    double alpha;
    if (f.width == CookbookFilter::Width::slope) {
        // Turns negative when the slope is too steep for the gain: at 12 dB a slope of 10 gives
        // about 2.5 * -0.9 + 2 = -0.25, which has no real root.
        const double r = (A + 1.0 / A) * (1.0 / f.width_value - 1.0) + 2.0;
        if (!(r > 0.0)) return false;
        alpha = sw / 2.0 * std::sqrt(r);
    } else {
        alpha = sw / (2.0 * f.width_value);
    }
    const double ra = 2.0 * std::sqrt(A) * alpha;
    if (f.type == BandType::low_shelf) {
        s = {A * ((A + 1.0) - (A - 1.0) * cw + ra), 2.0 * A * ((A - 1.0) - (A + 1.0) * cw),
             A * ((A + 1.0) - (A - 1.0) * cw - ra), (A + 1.0) + (A - 1.0) * cw + ra,
             -2.0 * ((A - 1.0) + (A + 1.0) * cw),   (A + 1.0) + (A - 1.0) * cw - ra};
    } else {
        s = {A * ((A + 1.0) + (A - 1.0) * cw + ra), -2.0 * A * ((A - 1.0) + (A + 1.0) * cw),
             A * ((A + 1.0) + (A - 1.0) * cw - ra), (A + 1.0) - (A - 1.0) * cw + ra,
             2.0 * ((A - 1.0) - (A + 1.0) * cw),    (A + 1.0) - (A - 1.0) * cw - ra};
    }
    return true;
}

Biquad words_biquad(const peq_coef &c) {
    // Scales the fixed-point words to real numbers with a0 as 1. The feedback words are stored
    // negated, so their signs are turned back.
    const double k = c.scale / 2147483648.0;
    return {c.b0 * k, c.b1 * k, c.b2 * k, 1.0, -c.neg_a1 * k, -c.neg_a2 * k};
}

Biquad record_biquad(int rate, const peq_band &band) {
    peq_coef coef{};
    generate_coef(rate, &band, &coef);
    return words_biquad(coef);
}

void Grid::add(double f, double rate) {
    const double s = std::sin(pi * f / rate);
    freq_hz.push_back(f);
    phi.push_back(s * s);
}

// Only exactly equal frequencies merge. phi is recomputed, so the rate must be the one the points
// were added with.
void Grid::sort_unique(double rate) {
    std::vector<double> f = freq_hz;
    std::sort(f.begin(), f.end());
    f.erase(std::unique(f.begin(), f.end()), f.end());
    freq_hz.clear();
    phi.clear();
    for (double v : f) add(v, rate);
}

// A single point would divide 0 by 0, so it is placed at lo.
Grid log_grid(double lo, double hi, int points, double rate) {
    Grid g;
    for (int i = 0; i < points; ++i)
        g.add(lo * std::pow(hi / lo, points == 1 ? 0.0 : static_cast<double>(i) / (points - 1)),
              rate);
    return g;
}

namespace {
// Follows from cos w = 1 - 2 phi. For 1, 1, 0 at half the rate (phi 1) it gives 4 - 4 + 0 = 0,
// where the two terms cancel.
struct Squared {
    double dc, linear, square;  // |.|^2 = dc - 4 phi linear + 16 phi^2 square
    Squared(double x0, double x1, double x2)
        : dc((x0 + x1 + x2) * (x0 + x1 + x2)),
          linear(x0 * x1 + x1 * x2 + 4.0 * x0 * x2),
          square(x0 * x2) {}
    double at(double phi) const { return dc - 4.0 * phi * linear + 16.0 * phi * phi * square; }
};

double db_of(double num, double den) {
    // The floor keeps the logarithm finite where a section's response is zero.
    return 10.0 * std::log10(std::max(num, 1e-300) / std::max(den, 1e-300));
}
}  // namespace

double magnitude_db(const Biquad &s, double phi) {
    return db_of(Squared(s.b0, s.b1, s.b2).at(phi), Squared(s.a0, s.a1, s.a2).at(phi));
}

void add_magnitude_db(const Biquad &s, const Grid &g, std::vector<double> &acc) {
    acc.resize(g.size(), 0.0);
    const Squared num(s.b0, s.b1, s.b2), den(s.a0, s.a1, s.a2);
    for (size_t i = 0; i < g.size(); ++i) acc[i] += db_of(num.at(g.phi[i]), den.at(g.phi[i]));
}

std::vector<double> magnitude_db(const Biquad &s, const Grid &g) {
    std::vector<double> out(g.size(), 0.0);
    add_magnitude_db(s, g, out);
    return out;
}

}  // namespace peq_settings
