// The filter designs from their definition, with GNU MPFR's correctly
// rounded tan, 10^y, sin and cos and the designs' double arithmetic step for
// step: the doubles before any word is rounded. It does not use the library,
// so it is an independent reference: the golden file's generator rounds
// these doubles into words, and the tool's tests compare the doubles that
// `peq design` prints with them.
#pragma once

#include <cmath>
#include <cstdint>

#include "mpfr_ref.hpp"

namespace peq::mpfr_ref {

// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2); the words hold
// b_k / d_ff and -a_k / d_fb.
struct Design {
    double b0, b1, b2, a0, a1, a2, d_ff, d_fb;
    int32_t scale;
};

inline Design peak_design(int32_t fs, int32_t fc, int32_t gain, int32_t q) {
    const double P = 3.1415926 / fs;
    const double K = tan((fc * P) / 10.0);
    const double K2 = K * K, S = K2 + 1.0;
    const double V = exp10(gain / 200.0);
    const double R = K / (q / 10.0);
    Design d{};
    if (gain >= 0) {
        const double W = R * V;
        d.a0 = S + R, d.a2 = S - R, d.b0 = S + W, d.b2 = S - W;
    } else {
        const double W = R / V;
        d.a0 = S + W, d.a2 = S - W, d.b0 = S + R, d.b2 = S - R;
    }
    d.a1 = d.b1 = 2.0 * (K2 - 1.0);
    d.d_ff = d.d_fb = 4.0 * d.a0;
    d.scale = 4;
    return d;
}

inline Design shelf_design(int32_t fs, int32_t fc, int32_t gain, int32_t type) {
    const double P = 3.1415926 / fs;
    const double K = tan((fc * P) / 10.0);
    const double K2 = K * K, S = K2 + 1.0;
    double V = exp10(gain / 200.0);
    const bool cut = gain < 0, low = type == 1;
    if (cut) V = 1.0 / V;
    const double sK = K * 1.41421356, VK2 = K2 * V, sV = std::sqrt(V), M = sK * sV;
    Design d{};
    d.scale = 32;
    if (!cut) {
        if (low) {
            d.b0 = (VK2 + 1.0) + M, d.b2 = (VK2 + 1.0) - M, d.b1 = 2.0 * (VK2 - 1.0);
        } else {
            d.b0 = (K2 + V) + M, d.b2 = (K2 + V) - M, d.b1 = 2.0 * (K2 - V);
        }
        d.a0 = S + sK, d.a1 = 2.0 * (K2 - 1.0), d.a2 = S - sK;
        d.d_ff = d.d_fb = 32.0 * (S + sK);
    } else {
        d.b0 = S + sK, d.b2 = S - sK, d.b1 = 2.0 * (K2 - 1.0);
        if (low) {
            const double T = VK2 + 1.0;
            d.a0 = T + M, d.a1 = 2.0 * (VK2 - 1.0), d.a2 = T - M;
            d.d_ff = d.d_fb = 32.0 * (T + M);
        } else {
            const double E = K2 / V, L = sK / sV;
            d.a0 = (E + 1.0) + L, d.a1 = 2.0 * (E - 1.0), d.a2 = (E + 1.0) - L;
            d.d_fb = 32.0 * ((E + 1.0) + L);
            d.d_ff = 32.0 * ((V + M) + K2);
        }
    }
    return d;
}

// Lowpass for type 3, highpass otherwise.
inline Design crossover_design(int32_t fs, int32_t fc, int32_t type) {
    const double w = ((fc / 10.0) * 6.2831852) / fs;
    const double sw = sin(w), cw = cos(w);
    const double alpha = sw / 1.41421356;
    const double h = type == 3 ? 1.0 - cw : cw + 1.0;
    Design d{};
    d.b0 = d.b2 = h / 2.0;
    d.b1 = type == 3 ? h : -h;
    d.a0 = 1.0 + alpha, d.a1 = -2.0 * cw, d.a2 = 1.0 - alpha;
    d.d_ff = d.d_fb = 2.0 * alpha + 2.0;
    d.scale = 2;
    return d;
}

}  // namespace peq::mpfr_ref
