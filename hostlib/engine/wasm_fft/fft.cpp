// The radix-2 transform behind fftw3.h of this folder.
#include "fftw3.h"

#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

// Computes a forward, unscaled real-to-complex DFT by iterative radix-2 butterflies. Planning
// keeps the caller's two array pointers and precomputes the twiddles; each execute reads the input
// afresh and works in the plan's own buffer. Both arrays must therefore outlive the last execute,
// and one plan cannot run on two threads at once.
struct peq_web_fft_plan {
    int n;
    double *in;
    fftw_complex *out;
    std::vector<std::complex<double>> work, twiddle;
};

extern "C" {

double *fftw_alloc_real(size_t n) {
    return static_cast<double *>(std::malloc(n * sizeof(double)));
}
fftw_complex *fftw_alloc_complex(size_t n) {
    return static_cast<fftw_complex *>(std::malloc(n * sizeof(fftw_complex)));
}
void fftw_free(void *p) {
    std::free(p);
}

fftw_plan fftw_plan_dft_r2c_1d(int n, double *in, fftw_complex *out, unsigned) {
    if (n < 1 || (n & (n - 1)) != 0) return nullptr;
    auto *p = new peq_web_fft_plan{
        n, in, out, std::vector<std::complex<double>>(static_cast<size_t>(n)), {}};
    const double pi = 3.14159265358979323846;
    for (int k = 0; k < n / 2; ++k) p->twiddle.push_back(std::polar(1.0, -2 * pi * k / n));
    return p;
}

void fftw_execute(const fftw_plan p) {
    const size_t n = static_cast<size_t>(p->n);
    auto &a = p->work;
    // Bit-reversed order, then butterflies of growing span.
    for (size_t i = 0, j = 0; i < n; ++i) {
        a[j] = p->in[i];
        // Adds one to j with the carry running from the top bit down, so j stays the bit reversal
        // of i: for n = 8 it goes 0, 4, 2, 6, 1, 5, 3, 7.
        for (size_t bit = n >> 1; bit; bit >>= 1) {
            j ^= bit;
            if (j & bit) break;
        }
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t step = n / len;
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k],
                                           v = a[i + k + len / 2] * p->twiddle[k * step];
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }
    // Real input makes the bins above n/2 conjugates of those below, so they are not stored.
    for (size_t k = 0; k <= n / 2; ++k) {
        p->out[k][0] = a[k].real();
        p->out[k][1] = a[k].imag();
    }
}

void fftw_destroy_plan(fftw_plan p) {
    delete p;
}
}
