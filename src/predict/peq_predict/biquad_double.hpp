// The filter designs in IEEE double, before any word is rounded: the peaking
// and shelving sections and the crossover. Each operation is rounded on its
// own, in the order written here (quot and root are IEEE division and square
// root, ieee_ops.hpp), and the coefficient words depend on that order. The library's designs
// (filterdesign_*.cpp) convert exactly these doubles into words, and the peq tool prints and plots
// the same doubles, so both take them from here.
#pragma once

#include <cmath>
#include <cstdint>

#include "peq_predict/crmath/crmath.hpp"
#include "peq_predict/design_common.hpp"
#include "peq_predict/ieee_ops.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace peq::design {

// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2). The words hold
// b_k / d_ff and -a_k / d_fb for k = 1, 2 (scale x a0 in exact arithmetic;
// the two divisors differ only for a high-shelf cut).
struct BiquadDouble {
    double b0, b1, b2;
    double a0, a1, a2;
    double d_ff, d_fb;
    int32_t scale;
};

// tan, sin, cos and 10^y correctly rounded (crmath/), so that the words are
// the same on every platform. A benchmark passes the C library's instead.
struct CrMath {
    static double tan(double x) { return crmath::cr_tan(x); }
    static double sin(double x) { return crmath::cr_sin(x); }
    static double cos(double x) { return crmath::cr_cos(x); }
    static double exp10(double y) { return crmath::cr_exp10(y); }
};

// Each design is inlined into its caller, so that only the doubles the
// caller uses are computed (on soft-float every operation is a call).
#define PEQ_DESIGN_INLINE [[gnu::always_inline]] inline

struct Prewarp {
    double K;   // tan of the prewarped frequency
    double K2;  // K * K
    double S;   // K2 + 1
    double V;   // linear amplitude of the band gain
};

// Bilinear prewarp of fc / 10 Hz at fs, and 10^(gain / 200).
template <typename Math = CrMath>
PEQ_DESIGN_INLINE Prewarp prewarp(int32_t sample_rate, const peq_band &band) {
    const double P = quot(kPi, static_cast<double>(sample_rate));
    Prewarp p{};
    p.K = Math::tan(quot(static_cast<double>(band.fc) * P, 10.0));
    p.K2 = p.K * p.K;
    p.S = p.K2 + 1.0;
    p.V = Math::exp10(quot(static_cast<double>(band.gain), 200.0));  // pow(10, gain / 200)
    return p;
}

// Peaking section: gain V at fc / 10 Hz, unity at 0 Hz and at half the
// sampling rate; words over 4 a0 (scale 4).
template <typename Math = CrMath>
PEQ_DESIGN_INLINE BiquadDouble peak_double(int32_t sample_rate, const peq_band &band) {
    const Prewarp p = prewarp<Math>(sample_rate, band);
    const double Q = quot(static_cast<double>(band.q), 10.0);
    const double R = quot(p.K, Q);

    BiquadDouble d{};
    if (band.gain >= 0) {  // boost; gain 0 lands here with V exactly 1
        const double W = R * p.V;
        d.a0 = p.S + R;
        d.a2 = p.S - R;
        d.b0 = p.S + W;
        d.b2 = p.S - W;
    } else {
        const double W = quot(R, p.V);
        d.a0 = p.S + W;
        d.a2 = p.S - W;
        d.b0 = p.S + R;
        d.b2 = p.S - R;
    }
    d.a1 = 2.0 * (p.K2 - 1.0);
    d.b1 = d.a1;
    d.d_ff = d.d_fb = 4.0 * d.a0;
    d.scale = 4;
    return d;
}

// Second-order shelves with the fixed quality factor 1/sqrt(2) (q is not
// read): type 1 a low shelf, every other type a high shelf. Each cut is the
// exact inverse of the boost of the same shape and |gain|; words over 32 a0
// (scale 32).
template <typename Math = CrMath>
PEQ_DESIGN_INLINE BiquadDouble shelf_double(int32_t sample_rate, const peq_band &band) {
    const Prewarp p = prewarp<Math>(sample_rate, band);
    const bool cut = band.gain < 0;
    const bool low = band.type == PEQ_BAND_LOW_SHELF;
    const double V = cut ? quot(1.0, p.V) : p.V;  // V > 1 for every cut

    const double sK = p.K * kSqrt2;
    const double VK2 = p.K2 * V;
    const double sV = root(V);
    const double M = sK * sV;

    BiquadDouble d{};
    d.scale = 32;
    if (!cut) {
        if (low) {
            d.b0 = (VK2 + 1.0) + M;
            d.b2 = (VK2 + 1.0) - M;
            d.b1 = 2.0 * (VK2 - 1.0);
        } else {
            d.b0 = (p.K2 + V) + M;
            d.b2 = (p.K2 + V) - M;
            d.b1 = 2.0 * (p.K2 - V);
        }
        d.a0 = p.S + sK;
        d.a1 = 2.0 * (p.K2 - 1.0);
        d.a2 = p.S - sK;
        d.d_ff = d.d_fb = 32.0 * (p.S + sK);
        return d;
    }
    d.b0 = p.S + sK;
    d.b2 = p.S - sK;
    d.b1 = 2.0 * (p.K2 - 1.0);
    if (low) {
        const double T = VK2 + 1.0;
        d.a0 = T + M;
        d.a1 = 2.0 * (VK2 - 1.0);
        d.a2 = T - M;
        d.d_ff = d.d_fb = 32.0 * (T + M);
    } else {
        // d_ff = V * d_fb in exact arithmetic.
        const double E = quot(p.K2, V);
        const double L = quot(sK, sV);
        d.a0 = (E + 1.0) + L;
        d.a1 = 2.0 * (E - 1.0);
        d.a2 = (E + 1.0) - L;
        d.d_fb = 32.0 * ((E + 1.0) + L);
        d.d_ff = 32.0 * ((V + M) + p.K2);
    }
    return d;
}

// Second-order crossover with Q = 1/sqrt(2): a lowpass for type 3, a
// highpass for any other type; words over 2 a0 (scale 2).
template <typename Math = CrMath>
PEQ_DESIGN_INLINE BiquadDouble crossover_double(int32_t sample_rate, const peq_band &band) {
    const double w =
        ((static_cast<double>(band.fc) / 10.0) * kTwoPi) / static_cast<double>(sample_rate);
    const double sw = Math::sin(w);
    const double cw = Math::cos(w);
    const double alpha = sw / kSqrt2;
    const bool lowpass = band.type == PEQ_BAND_LOWPASS;
    const double h = lowpass ? 1.0 - cw : cw + 1.0;

    BiquadDouble d{};
    d.b0 = h / 2.0;
    d.b1 = lowpass ? h : -h;
    d.b2 = d.b0;
    d.a0 = 1.0 + alpha;
    d.a1 = -2.0 * cw;
    d.a2 = 1.0 - alpha;
    d.d_ff = d.d_fb = 2.0 * alpha + 2.0;  // 2 a0
    d.scale = 2;
    return d;
}

// The design of a band by its type, as generate_coef chooses it (peak or
// shelf), or the crossover.
template <typename Math = CrMath>
PEQ_DESIGN_INLINE BiquadDouble band_double(int32_t sample_rate, const peq_band &band) {
    return band.type == PEQ_BAND_PEAK ? peak_double<Math>(sample_rate, band)
                                      : shelf_double<Math>(sample_rate, band);
}

}  // namespace peq::design
