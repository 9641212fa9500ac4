// The section engine on AVX2: eight 32-bit lanes per vector. This file alone
// is compiled with -mavx2; the planner calls it only on CPUs that have AVX2.
#include <immintrin.h>

#include <cstdint>

#include "signal/x86/engines.hpp"
#include "signal/x86/gain_lanes.hpp"
#include "signal/x86/lane_instances.hpp"
#include "signal/x86/lane_plan.hpp"

namespace peq::signal::simd {
namespace {

#define PEQ_LANE_OP static inline __attribute__((always_inline))

struct Avx2 {
    using V = __m256i;
    static constexpr int W = kAvx2Shape.lanes;
    static constexpr int kMaxStages = kAvx2Shape.stages;
    static constexpr bool kPaired = true;  // even and odd lanes in each 64-bit lane

    PEQ_LANE_OP V zero() { return _mm256_setzero_si256(); }
    PEQ_LANE_OP V set1(int32_t v) { return _mm256_set1_epi32(v); }
    // The bounds of the clamp, in every lane.
    PEQ_LANE_OP V clamp_bound(int32_t v) { return set1(v); }
    // 2^31 in the lower half of each 64-bit lane: the rounding addend.
    PEQ_LANE_OP V round() { return _mm256_set1_epi64x(int64_t{1} << 31); }
    PEQ_LANE_OP V load(const int32_t *p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    }
    PEQ_LANE_OP void store(int32_t *p, V v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
    }
    // Eight 16-bit samples in internal form (times 65536), and back: the
    // internal form's upper half is the sample.
    PEQ_LANE_OP V load16(const int16_t *p) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        return _mm256_slli_epi32(_mm256_cvtepi16_epi32(s), 16);
    }
    template <int Shift = 16>
    PEQ_LANE_OP void store16(int16_t *p, V x) {
        const V s = _mm256_srai_epi32(x, Shift);
        const __m128i r =
            _mm_packs_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p), r);
    }
    // Signed 32 x 32 -> 64-bit products of the even lanes (the lower half of
    // each 64-bit lane).
    PEQ_LANE_OP V mul(V a, V b) { return _mm256_mul_epi32(a, b); }
    PEQ_LANE_OP V add32(V a, V b) { return _mm256_add_epi32(a, b); }
    PEQ_LANE_OP V sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
    PEQ_LANE_OP V add64(V a, V b) { return _mm256_add_epi64(a, b); }
    // Each even lane's word moved into the upper half of its 64-bit lane.
    PEQ_LANE_OP V even_up(V a) { return _mm256_slli_epi64(a, 32); }
    // The odd lanes moved down into the even lanes' places.
    PEQ_LANE_OP V odd(V a) { return _mm256_srli_epi64(a, 32); }
    // The lower half of each 64-bit lane replaced by the rounding addend.
    PEQ_LANE_OP V low_round(V a, V r) { return _mm256_blend_epi32(a, r, 0x55); }
    // Upper halves of the even-lane and odd-lane sums as one vector of lanes.
    PEQ_LANE_OP V combine(V e, V o) {
        return _mm256_blend_epi32(_mm256_srli_epi64(e, 32), o, 0xAA);
    }
    template <int N>
    PEQ_LANE_OP V sra(V a) {
        return _mm256_srai_epi32(a, N);
    }
    PEQ_LANE_OP V shift_info(const int32_t *shift) { return load(shift); }
    PEQ_LANE_OP V shl(V a, V counts) { return _mm256_sllv_epi32(a, counts); }
    PEQ_LANE_OP V min(V a, V b) { return _mm256_min_epi32(a, b); }
    PEQ_LANE_OP V max(V a, V b) { return _mm256_max_epi32(a, b); }
    PEQ_LANE_OP V and_(V a, V b) { return _mm256_and_si256(a, b); }
    PEQ_LANE_OP V cmpgt(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
    // Lanes of b where m is all ones, of a elsewhere.
    PEQ_LANE_OP V select(V a, V b, V m) { return _mm256_blendv_epi8(a, b, m); }
    // A lane mask spread over the 64-bit lane of the even (odd) lanes.
    PEQ_LANE_OP V even_mask(V m) { return _mm256_shuffle_epi32(m, 0xA0); }
    PEQ_LANE_OP V odd_mask(V m) { return _mm256_shuffle_epi32(m, 0xF5); }

    // K consecutive words repeated across the vector.
    template <int K>
    PEQ_LANE_OP V broadcast(const int32_t *p) {
        if constexpr (K == 1) {
            return _mm256_set1_epi32(*p);
        } else if constexpr (K == 2) {
            return _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
        } else {
            return _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
        }
    }
    // Lane i of the result is lane i - K of cur, or lane W - K + i of prev
    // for i < K: the lane sequence moved up by K across two vectors.
    template <int K>
    PEQ_LANE_OP V shift_in(V cur, V prev) {
        const V across = _mm256_permute2x128_si256(prev, cur, 0x21);  // prev high, cur low
        if constexpr (K == 4) {
            return across;
        } else {
            return _mm256_alignr_epi8(cur, across, 16 - 4 * K);
        }
    }
    // Lanes first .. first + 7 (mod 8; vpermd reads the low three bits)
    // moved to lanes 0 .. 7.
    PEQ_LANE_OP V tail_control(int first) {
        return _mm256_add_epi32(_mm256_set1_epi32(first),
                                _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    PEQ_LANE_OP V tail_extract(V v, V control) { return _mm256_permutevar8x32_epi32(v, control); }
    // For the gain stage: whole vectors as they lie in memory, 16-bit lanes,
    // fixed shifts, and the odd lanes of b with the even lanes of a.
    PEQ_LANE_OP V load_raw(const void *p) {
        return _mm256_loadu_si256(static_cast<const __m256i *>(p));
    }
    PEQ_LANE_OP void store_raw(void *p, V v) { _mm256_storeu_si256(static_cast<__m256i *>(p), v); }
    PEQ_LANE_OP V set1_16(int16_t v) { return _mm256_set1_epi16(v); }
    PEQ_LANE_OP V mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    PEQ_LANE_OP V mulhi16(V a, V b) { return _mm256_mulhi_epi16(a, b); }
    template <int N>
    PEQ_LANE_OP V srl16(V a) {
        return _mm256_srli_epi16(a, N);
    }
    template <int N>
    PEQ_LANE_OP V sll16(V a) {
        return _mm256_slli_epi16(a, N);
    }
    template <int N>
    PEQ_LANE_OP V srl64(V a) {
        return _mm256_srli_epi64(a, N);
    }
    template <int N>
    PEQ_LANE_OP V sll64(V a) {
        return _mm256_slli_epi64(a, N);
    }
    PEQ_LANE_OP V or_(V a, V b) { return _mm256_or_si256(a, b); }
    PEQ_LANE_OP V blend_odd(V a, V b) { return _mm256_blend_epi32(a, b, 0xAA); }
};

#undef PEQ_LANE_OP

}  // namespace

const Engine kAvx2Engine{kAvx2Shape,        run_pass<Avx2>, scale_lanes<Avx2>,
                         scale_lanes<Avx2>, split_avx2,     split_avx2};

}  // namespace peq::signal::simd
