// The section engine on AVX-512 (F, BW, DQ, VL): eight sections per 512-bit
// vector, one in each 64-bit lane, its 32-bit word in the lane's lower half.
// One vpmuldq then gives every lane's exact product, where the 8 x 32-bit
// form needs two multiplies and the moves of the odd lanes; and a pass's
// coefficient words and state take half the registers, so that the whole
// chain of a pass stays in the 32 vector registers. This file alone is
// compiled with the AVX-512 flags; the dispatch runs it only on CPUs (and
// operating systems) that have them.
//
// A lane's upper half is don't-care wherever the engine keeps a word:
// vpmuldq reads the lower halves only, and stores narrow each lane to its
// lower half.
#include "signal/x86/avx512_intrinsics.hpp"

#include <cstdint>

#include "signal/x86/engines.hpp"
#include "signal/x86/gain_lanes.hpp"
#include "signal/x86/lane_instances.hpp"
#include "signal/x86/lane_plan.hpp"
#include "signal/x86/window_engines.hpp"

namespace peq::signal::simd {
namespace {

#define PEQ_LANE_OP static inline __attribute__((always_inline))

struct Avx512 {
    using V = __m512i;
    static constexpr int W = kAvx512Shape.lanes;
    static constexpr int kMaxStages = kAvx512Shape.stages;
    static constexpr bool kPaired = false;  // one section per 64-bit lane

    PEQ_LANE_OP V zero() { return _mm512_setzero_si512(); }
    PEQ_LANE_OP V set1(int32_t v) { return _mm512_set1_epi64(v); }
    // The bounds of the clamp in the upper half of each 64-bit lane, where
    // the engine clamps the sum, and 0 in the lower half, which the clamp
    // then clears.
    PEQ_LANE_OP V clamp_bound(int32_t v) {
        return _mm512_set1_epi64(
            static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(v)) << 32));
    }
    // 2^31 in the lower half of each 64-bit lane: the rounding addend.
    PEQ_LANE_OP V round() { return _mm512_set1_epi64(int64_t{1} << 31); }
    // Eight words into the lanes' lower halves, and back.
    PEQ_LANE_OP V load(const int32_t *p) {
        return _mm512_cvtepi32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)));
    }
    PEQ_LANE_OP void store(int32_t *p, V v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), _mm512_cvtepi64_epi32(v));
    }
    // Eight 16-bit samples in internal form (times 65536), and back: the
    // internal form's upper half is the sample.
    PEQ_LANE_OP V load16(const int16_t *p) {
        return _mm512_slli_epi64(
            _mm512_cvtepi16_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))), 16);
    }
    template <int Shift = 16>
    PEQ_LANE_OP void store16(int16_t *p, V x) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p),
                         _mm512_cvtepi64_epi16(_mm512_srai_epi32(x, Shift)));
    }
    // Signed 32 x 32 -> 64-bit products of the lanes' lower halves.
    PEQ_LANE_OP V mul(V a, V b) { return _mm512_mul_epi32(a, b); }
    PEQ_LANE_OP V add32(V a, V b) { return _mm512_add_epi32(a, b); }
    PEQ_LANE_OP V sub32(V a, V b) { return _mm512_sub_epi32(a, b); }
    PEQ_LANE_OP V add64(V a, V b) { return _mm512_add_epi64(a, b); }
    // The lower half of each 64-bit lane replaced by the rounding addend.
    PEQ_LANE_OP V low_round(V a, V r) { return _mm512_mask_blend_epi32(0x5555, a, r); }
    template <int N>
    PEQ_LANE_OP V sra(V a) {
        return _mm512_srai_epi32(a, N);
    }
    // Shift counts in the upper half of each 64-bit lane (0 in the lower).
    PEQ_LANE_OP V shift_info(const int32_t *shift) { return _mm512_slli_epi64(load(shift), 32); }
    PEQ_LANE_OP V shl(V a, V counts) { return _mm512_sllv_epi32(a, counts); }
    PEQ_LANE_OP V min(V a, V b) { return _mm512_min_epi32(a, b); }
    PEQ_LANE_OP V max(V a, V b) { return _mm512_max_epi32(a, b); }
    PEQ_LANE_OP V and_(V a, V b) { return _mm512_and_si512(a, b); }
    // Word masks as vectors (all ones where true), as the engine keeps them.
    PEQ_LANE_OP V cmpgt(V a, V b) { return _mm512_movm_epi32(_mm512_cmpgt_epi32_mask(a, b)); }
    // Lanes of b where m's word is negative (all ones), of a elsewhere.
    PEQ_LANE_OP V select(V a, V b, V m) {
        return _mm512_mask_blend_epi32(_mm512_movepi32_mask(m), a, b);
    }
    // A lane's mask (its lower word) over the whole 64-bit lane.
    PEQ_LANE_OP V even_mask(V m) { return _mm512_shuffle_epi32(m, _MM_PERM_CCAA); }

    // K consecutive words repeated across the lanes.
    template <int K>
    PEQ_LANE_OP V broadcast(const int32_t *p) {
        if constexpr (K == 1) {
            return _mm512_set1_epi64(*p);
        } else if constexpr (K == 2) {
            return _mm512_broadcast_i64x2(
                _mm_cvtepi32_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p))));
        } else {
            return _mm512_broadcast_i64x4(
                _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))));
        }
    }
    // Lane i of the result is lane i - K of cur, or lane W - K + i of prev
    // for i < K: the lane sequence moved up by K across two vectors.
    template <int K>
    PEQ_LANE_OP V shift_in(V cur, V prev) {
        return _mm512_alignr_epi64(cur, prev, W - K);
    }
    // Lanes first .. first + 7 (mod 8; vpermq reads the low three bits)
    // moved to lanes 0 .. 7.
    PEQ_LANE_OP V tail_control(int first) {
        return _mm512_add_epi64(_mm512_set1_epi64(first),
                                _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7));
    }
    PEQ_LANE_OP V tail_extract(V v, V control) { return _mm512_permutexvar_epi64(control, v); }
    // For the gain stage: whole vectors as they lie in memory, 16-bit lanes,
    // fixed shifts, and the odd words of b with the even words of a.
    PEQ_LANE_OP V load_raw(const void *p) { return _mm512_loadu_si512(p); }
    PEQ_LANE_OP void store_raw(void *p, V v) { _mm512_storeu_si512(p, v); }
    PEQ_LANE_OP V set1_16(int16_t v) { return _mm512_set1_epi16(v); }
    PEQ_LANE_OP V mullo16(V a, V b) { return _mm512_mullo_epi16(a, b); }
    PEQ_LANE_OP V mulhi16(V a, V b) { return _mm512_mulhi_epi16(a, b); }
    template <int N>
    PEQ_LANE_OP V srl16(V a) {
        return _mm512_srli_epi16(a, N);
    }
    template <int N>
    PEQ_LANE_OP V sll16(V a) {
        return _mm512_slli_epi16(a, N);
    }
    template <int N>
    PEQ_LANE_OP V srl64(V a) {
        return _mm512_srli_epi64(a, N);
    }
    template <int N>
    PEQ_LANE_OP V sll64(V a) {
        return _mm512_slli_epi64(a, N);
    }
    PEQ_LANE_OP V or_(V a, V b) { return _mm512_or_si512(a, b); }
    PEQ_LANE_OP V blend_odd(V a, V b) { return _mm512_mask_blend_epi32(0xAAAA, a, b); }
};

#undef PEQ_LANE_OP

}  // namespace

// The window split is AVX2's (every CPU with AVX-512 has AVX2); the tile
// transport's columns are its own (columns_avx512.cpp).
const Engine kAvx512Engine{kAvx512Shape, run_pass<Avx512>, scale_lanes<Avx512>, scale_lanes<Avx512>,
                           split_avx2,   split_avx2,       &kAvx512Columns};

}  // namespace peq::signal::simd
