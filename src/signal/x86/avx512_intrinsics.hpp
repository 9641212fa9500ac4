// <immintrin.h> for the files compiled with the AVX-512 flags. GCC 12's
// AVX-512 intrinsics start some results from a deliberately undefined vector
// (_mm512_undefined_epi32), which its uninitialised-value warnings report
// inside the header; they are silenced for the header alone.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
