// The tile transport's columns on AVX-512 (VL, BW): eight channels' rows,
// each channel's samples one after another (planar frames), moved between
// the frame and a tile of eight words a row by 8 x 8 transposes of 256-bit
// vectors, eight rows at a time (tile_transport.cpp does the rest). A
// 16-bit sample s becomes s x 65536 and goes back as the upper half of its
// word, as the internal form has it (biquad_step.hpp). This file alone is
// compiled with the AVX-512 flags; only the AVX-512 engine calls it.
#include "signal/x86/avx512_intrinsics.hpp"

#include <cstdint>

#include "signal/x86/engines.hpp"

namespace peq::signal::simd {
namespace {

// Eight vectors of eight words: v[i][j] becomes v[j][i].
inline __attribute__((always_inline)) void transpose8(__m256i v[8]) {
    __m256i a[8], b[8];
    for (int i = 0; i < 8; i += 2) {
        a[i] = _mm256_unpacklo_epi32(v[i], v[i + 1]);
        a[i + 1] = _mm256_unpackhi_epi32(v[i], v[i + 1]);
    }
    for (int i = 0; i < 8; i += 4) {
        b[i] = _mm256_unpacklo_epi64(a[i], a[i + 2]);
        b[i + 1] = _mm256_unpackhi_epi64(a[i], a[i + 2]);
        b[i + 2] = _mm256_unpacklo_epi64(a[i + 1], a[i + 3]);
        b[i + 3] = _mm256_unpackhi_epi64(a[i + 1], a[i + 3]);
    }
    for (int i = 0; i < 4; ++i) {
        v[i] = _mm256_permute2x128_si256(b[i], b[i + 4], 0x20);
        v[i + 4] = _mm256_permute2x128_si256(b[i], b[i + 4], 0x31);
    }
}

__m256i column8(const int16_t *p) {
    return _mm256_slli_epi32(
        _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))), 16);
}
__m256i column8(const int32_t *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}
void put_column8(int16_t *p, __m256i x) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p),
                     _mm256_cvtepi32_epi16(_mm256_srai_epi32(x, 16)));
}
void put_column8(int32_t *p, __m256i x) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), x);
}

template <typename Sample>
int32_t columns_in(int32_t *t, const Sample *const col[8], int32_t rows) {
    const int32_t whole = rows - rows % 8;
    for (int32_t r = 0; r < whole; r += 8) {
        __m256i v[8];
        for (int q = 0; q < 8; ++q) v[q] = column8(col[q] + r);
        transpose8(v);
        for (int j = 0; j < 8; ++j)
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(t + (r + j) * 8), v[j]);
    }
    return whole;
}

template <typename Sample>
int32_t columns_out(const int32_t *t, Sample *const col[8], int32_t rows) {
    const int32_t whole = rows - rows % 8;
    for (int32_t r = 0; r < whole; r += 8) {
        __m256i v[8];
        for (int j = 0; j < 8; ++j)
            v[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(t + (r + j) * 8));
        transpose8(v);
        for (int q = 0; q < 8; ++q) put_column8(col[q] + r, v[q]);
    }
    return whole;
}

}  // namespace

extern const ColumnMoves kAvx512Columns{columns_in<int16_t>, columns_in<int32_t>,
                                        columns_out<int16_t>, columns_out<int32_t>};

}  // namespace peq::signal::simd
