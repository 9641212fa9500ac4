// The zero-phase window split on AVX2, for blocks whose window weights repeat
// in a pattern that fits a vector: interleaved frames of 1, 2, 4 or 8
// channels (all channels of a row share the row's weight) and every planar
// channel (one weight per sample). This file alone is compiled with -mavx2;
// the caller runs it only on CPUs that have AVX2.
//
// Per sample this is the reference's arithmetic:
// - 16-bit: (x w) >> 15 kept in 16 bits. The exact 32-bit product's halves
//   come from two 16-bit multiplies, and bits 15 .. 30 are lo >> 15
//   (logical) joined with hi << 1.
// - 32-bit: ((x w) >> 16) x 2 kept in 32 bits. The exact 64-bit products of
//   the even and the odd lanes give bits 16 .. 47 by a shift down by 16 (the
//   lower half) or up by 16 (the upper half), which is then doubled.
// Arithmetic or logical shifts give the same bits in those positions.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "signal/x86/window_engines.hpp"

namespace peq::signal::simd {
namespace {

// The window pairs of the eight samples from flat index i on, one pair per
// lane (rise in the lower half of each word, fall in the upper half), for c
// channels per row. Loads only the 8 / c pairs of those rows.
template <int C>
__m256i pairs_of(const peq_window_pair *w, std::ptrdiff_t i) {
    const peq_window_pair *row = w + i / C;
    if constexpr (C == 8) {
        return _mm256_set1_epi32(
            static_cast<int32_t>(static_cast<uint16_t>(row->rise)) |
            static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(row->fall)) << 16));
    } else if constexpr (C == 4) {
        const __m256i p =
            _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(row)));
        return _mm256_permutevar8x32_epi32(p, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
    } else if constexpr (C == 2) {
        const __m256i p =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row)));
        return _mm256_permutevar8x32_epi32(p, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
    } else {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row));
    }
}

__m256i rise_of(__m256i pairs) {
    return _mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 16);
}
__m256i fall_of(__m256i pairs) {
    return _mm256_srai_epi32(pairs, 16);
}

__m256i weighted32(__m256i x, __m256i w) {
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epi32(x, w), 16);
    const __m256i odd =
        _mm256_slli_epi64(_mm256_mul_epi32(_mm256_srli_epi64(x, 32), _mm256_srli_epi64(w, 32)), 16);
    const __m256i r = _mm256_blend_epi32(even, odd, 0xAA);
    return _mm256_add_epi32(r, r);
}

// Sixteen 16-bit weights from the word weights of samples 0 .. 7 and 8 .. 15
// (each fits 16 bits, so the saturating pack keeps it; the permute undoes
// the pack's per-half order).
__m256i words16(__m256i a, __m256i b) {
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
}

__m256i weighted16(__m256i x, __m256i w) {
    const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(x, w), 15);
    const __m256i hi = _mm256_slli_epi16(_mm256_mulhi_epi16(x, w), 1);
    return _mm256_or_si256(lo, hi);
}

__m256i load(const void *p) {
    return _mm256_loadu_si256(static_cast<const __m256i *>(p));
}
void store(void *p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i *>(p), v);
}

template <int C>
std::ptrdiff_t split(const SplitRun<int32_t> &r) {
    std::ptrdiff_t i = 0;
    for (; i + 8 <= r.count; i += 8) {
        const __m256i pairs = pairs_of<C>(r.window, i);
        const __m256i h = load(r.history + i), o = load(r.out + i);
        store(r.first + i, weighted32(h, rise_of(pairs)));
        store(r.second + i, weighted32(o, fall_of(pairs)));
        store(r.history + i, o);
    }
    return i;
}

template <int C>
std::ptrdiff_t split(const SplitRun<int16_t> &r) {
    std::ptrdiff_t i = 0;
    for (; i + 16 <= r.count; i += 16) {
        const __m256i a = pairs_of<C>(r.window, i), b = pairs_of<C>(r.window, i + 8);
        const __m256i h = load(r.history + i), o = load(r.out + i);
        store(r.first + i, weighted16(h, words16(rise_of(a), rise_of(b))));
        store(r.second + i, weighted16(o, words16(fall_of(a), fall_of(b))));
        store(r.history + i, o);
    }
    return i;
}

template <typename Sample>
std::ptrdiff_t split_any(const SplitRun<Sample> &r) {
    switch (r.channels) {
        case 1:
            return split<1>(r);
        case 2:
            return split<2>(r);
        case 4:
            return split<4>(r);
        case 8:
            return split<8>(r);
        default:
            return 0;
    }
}

}  // namespace

std::ptrdiff_t split_avx2(const SplitRun<int16_t> &run) {
    return split_any(run);
}
std::ptrdiff_t split_avx2(const SplitRun<int32_t> &run) {
    return split_any(run);
}

}  // namespace peq::signal::simd
