// The cascade's largest gain and the preamp's text form.
#include "peq_settings/levels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "peq_predict/zero_phase_gain.hpp"
#include "peq_settings/cookbook.hpp"

namespace peq_settings {

namespace {

constexpr double pi = 3.14159265358979323846;

struct Cascade {
    std::vector<Biquad> sections;
    double rate = 48000;
    double times = 1;  // 2 in zero-phase mode: every band runs twice

    // Sections in series multiply, so their dB values add. Capping f at half the rate keeps the
    // squared sine at most 1.
    double db(double f) const {
        const double s = std::sin(pi * std::min(f, rate / 2) / rate);
        double sum = 0;
        for (const auto &q : sections) sum += magnitude_db(q, s * s);
        return times * sum;
    }
};

// The maximum of the cascade between the grid's neighbours of its largest
// point: golden-section search, to far below 0.001 dB.
double refine(const Cascade &c, double lo, double hi) {
    // g is about 0.618 and g * g = 1 - g, so after each cut one inner point already lies where the
    // next step needs it, and a step costs one db() call.
    const double g = (std::sqrt(5.0) - 1) / 2;
    double a = lo, b = hi;
    double x1 = b - g * (b - a), x2 = a + g * (b - a), f1 = c.db(x1), f2 = c.db(x2);
    for (int i = 0; i < 80 && b - a > 1e-9 * std::max(1.0, b); ++i) {
        if (f1 < f2)
            a = x1, x1 = x2, f1 = f2, x2 = a + g * (b - a), f2 = c.db(x2);
        else
            b = x2, x2 = x1, f2 = f1, x1 = b - g * (b - a), f1 = c.db(x1);
    }
    // The inner points never reach the ends, yet the maximum can sit there, at 0 Hz or half the
    // rate.
    return std::max({f1, f2, c.db(lo), c.db(hi)});
}

}  // namespace

double peak_gain_db(const Settings &s, int rate, int channels) {
    // Starting from 0 makes a cascade that only cuts report 0 dB, so the automatic preamp never
    // boosts.
    double peak = 0;
    for (const auto &g : record_groups(s, channels, ZeroPhaseGains::delivered)) {
        Cascade c;
        c.rate = rate;
        c.times = s.zero_phase ? 2 : 1;
        std::vector<double> freqs = {0.0, rate / 2.0};
        for (auto b : g.bands) {
            // A scene keeps the gains halved on entering zero-phase mode.
            if (s.zero_phase && s.scene) b.gain = peq::control::zero_phase_entry_gain(b.gain);
            c.sections.push_back(record_biquad(rate, b));
            // A narrow peak could fall between two grid points, so its centre joins the grid.
            if (b.fc / 10.0 < rate / 2.0) freqs.push_back(b.fc / 10.0);
        }
        const int points = 4000;
        // Log spacing from 1 Hz (i = 0) to half the rate; at 48000 neighbours are about 0.25 %
        // apart.
        for (int i = 0; i < points; ++i)
            freqs.push_back(std::pow(rate / 2.0, static_cast<double>(i) / (points - 1)));
        std::sort(freqs.begin(), freqs.end());
        // A duplicate beside the best point would collapse one side of the bracket that refine
        // searches.
        freqs.erase(std::unique(freqs.begin(), freqs.end()), freqs.end());
        size_t best = 0;
        double best_db = -1e300;
        for (size_t i = 0; i < freqs.size(); ++i)
            if (const double d = c.db(freqs[i]); d > best_db) best_db = d, best = i;
        const double lo = freqs[best ? best - 1 : 0],
                     hi = freqs[std::min(best + 1, freqs.size() - 1)];
        peak = std::max(peak, refine(c, lo, hi));
    }
    return peak;
}

double automatic_preamp_db(const Settings &s, int rate, int channels) {
    const double p = -peak_gain_db(s, rate, channels);
    return p == 0 ? 0.0 : p;  // never -0
}

// With min_decimals 2, -3.5 prints as -3.500000 and is stripped to -3.50; with 0, -3 also loses
// its bare point.
std::string preamp_text(double db, int min_decimals) {
    char b[64];
    std::snprintf(b, sizeof b, "%.6f", db);
    std::string t = b;
    const size_t dot = t.find('.');
    while (t.size() > dot + 1 + static_cast<size_t>(min_decimals) && t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
    if (t.find_first_not_of("-0.") == std::string::npos && t[0] == '-')
        t.erase(0, 1);  // no "-0.00"
    return t;
}

}  // namespace peq_settings
