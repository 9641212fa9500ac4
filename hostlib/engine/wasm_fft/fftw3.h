/* The few FFTW3 calls of the engine's response measurement, for the
 * WebAssembly build, where Debian's FFTW3 is not available: a
 * real-to-complex transform of a power-of-two length (radix 2, in double
 * precision). Same interface, so the measurement's code compiles unchanged;
 * the host build uses FFTW3 itself. */
#ifndef PEQ_WEB_FFTW3_H
#define PEQ_WEB_FFTW3_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef double fftw_complex[2];
typedef struct peq_web_fft_plan *fftw_plan;
#define FFTW_ESTIMATE 0u

double *fftw_alloc_real(size_t n);
fftw_complex *fftw_alloc_complex(size_t n);
void fftw_free(void *p);
/* n must be a power of two. */
fftw_plan fftw_plan_dft_r2c_1d(int n, double *in, fftw_complex *out, unsigned flags);
void fftw_execute(const fftw_plan plan);
void fftw_destroy_plan(fftw_plan plan);

#ifdef __cplusplus
}
#endif

#endif
