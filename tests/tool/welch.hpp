// The averaged transfer function of a tool's output, measured here with
// FFTW: the tests' reference for what a listener gets.
#pragma once

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <vector>

namespace tool_test {

// H = Sxy / Sxx over Hann-windowed, half-overlapping segments of `seg`
// samples from `skip` on: the averaged transfer function, bins 0 .. seg/2.
inline std::vector<std::complex<double>> welch(const std::vector<double> &x,
                                               const std::vector<double> &y, size_t skip,
                                               size_t seg) {
    std::vector<std::complex<double>> sxy(seg / 2 + 1);
    std::vector<double> sxx(seg / 2 + 1), buf(seg);
    fftw_complex *X = fftw_alloc_complex(seg / 2 + 1), *Y = fftw_alloc_complex(seg / 2 + 1);
    fftw_plan px = fftw_plan_dft_r2c_1d(static_cast<int>(seg), buf.data(), X, FFTW_ESTIMATE);
    fftw_plan py = fftw_plan_dft_r2c_1d(static_cast<int>(seg), buf.data(), Y, FFTW_ESTIMATE);
    for (size_t at = skip; at + seg <= std::min(x.size(), y.size()); at += seg / 2) {
        for (int which = 0; which < 2; ++which) {
            const auto &s = which ? y : x;
            for (size_t i = 0; i < seg; ++i)
                buf[i] = s[at + i] * (0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) /
                                                           static_cast<double>(seg)));
            fftw_execute(which ? py : px);
        }
        for (size_t k = 0; k <= seg / 2; ++k) {
            const std::complex<double> a(X[k][0], X[k][1]), b(Y[k][0], Y[k][1]);
            sxy[k] += std::conj(a) * b;
            sxx[k] += std::norm(a);
        }
    }
    fftw_destroy_plan(px);
    fftw_destroy_plan(py);
    fftw_free(X);
    fftw_free(Y);
    for (size_t k = 0; k <= seg / 2; ++k) sxy[k] /= std::max(sxx[k], 1e-300);
    return sxy;
}

}  // namespace tool_test
