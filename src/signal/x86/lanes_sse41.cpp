// The section engine on SSE4.1: four 32-bit lanes per vector, for x86-64
// CPUs without AVX2. This file alone is compiled with -msse4.1.
#include <smmintrin.h>

#include <cstdint>

#include "signal/x86/engines.hpp"
#include "signal/x86/gain_lanes.hpp"
#include "signal/x86/lane_instances.hpp"
#include "signal/x86/lane_plan.hpp"

namespace peq::signal::simd {
namespace {

#define PEQ_LANE_OP static inline __attribute__((always_inline))

struct Sse41 {
    using V = __m128i;
    static constexpr int W = kSse41Shape.lanes;
    static constexpr int kMaxStages = kSse41Shape.stages;
    static constexpr bool kPaired = true;  // even and odd lanes in each 64-bit lane

    PEQ_LANE_OP V zero() { return _mm_setzero_si128(); }
    PEQ_LANE_OP V set1(int32_t v) { return _mm_set1_epi32(v); }
    // The bounds of the clamp, in every lane.
    PEQ_LANE_OP V clamp_bound(int32_t v) { return set1(v); }
    // 2^31 in the lower half of each 64-bit lane: the rounding addend.
    PEQ_LANE_OP V round() { return _mm_set1_epi64x(int64_t{1} << 31); }
    PEQ_LANE_OP V load(const int32_t *p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    }
    PEQ_LANE_OP void store(int32_t *p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
    // Four 16-bit samples in internal form (times 65536), and back.
    PEQ_LANE_OP V load16(const int16_t *p) {
        return _mm_slli_epi32(
            _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p))), 16);
    }
    template <int Shift = 16>
    PEQ_LANE_OP void store16(int16_t *p, V x) {
        const V s = _mm_srai_epi32(x, Shift);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_packs_epi32(s, s));
    }
    // Signed 32 x 32 -> 64-bit products of the even lanes.
    PEQ_LANE_OP V mul(V a, V b) { return _mm_mul_epi32(a, b); }
    PEQ_LANE_OP V add32(V a, V b) { return _mm_add_epi32(a, b); }
    PEQ_LANE_OP V sub32(V a, V b) { return _mm_sub_epi32(a, b); }
    PEQ_LANE_OP V add64(V a, V b) { return _mm_add_epi64(a, b); }
    // Each even lane's word moved into the upper half of its 64-bit lane.
    PEQ_LANE_OP V even_up(V a) { return _mm_slli_epi64(a, 32); }
    PEQ_LANE_OP V odd(V a) { return _mm_srli_epi64(a, 32); }
    PEQ_LANE_OP V low_round(V a, V r) { return _mm_blend_epi16(a, r, 0x33); }
    PEQ_LANE_OP V combine(V e, V o) { return _mm_blend_epi16(_mm_srli_epi64(e, 32), o, 0xCC); }
    // No per-lane shift counts before AVX2: the lanes that shift by 5.
    template <int N>
    PEQ_LANE_OP V sra(V a) {
        return _mm_srai_epi32(a, N);
    }
    PEQ_LANE_OP V shift_info(const int32_t *shift) {
        return _mm_cmpeq_epi32(load(shift), _mm_set1_epi32(5));
    }
    PEQ_LANE_OP V shl(V a, V by5) {
        return _mm_blendv_epi8(_mm_slli_epi32(a, 2), _mm_slli_epi32(a, 5), by5);
    }
    PEQ_LANE_OP V min(V a, V b) { return _mm_min_epi32(a, b); }
    PEQ_LANE_OP V max(V a, V b) { return _mm_max_epi32(a, b); }
    PEQ_LANE_OP V and_(V a, V b) { return _mm_and_si128(a, b); }
    PEQ_LANE_OP V cmpgt(V a, V b) { return _mm_cmpgt_epi32(a, b); }
    PEQ_LANE_OP V select(V a, V b, V m) { return _mm_blendv_epi8(a, b, m); }
    PEQ_LANE_OP V even_mask(V m) { return _mm_shuffle_epi32(m, 0xA0); }
    PEQ_LANE_OP V odd_mask(V m) { return _mm_shuffle_epi32(m, 0xF5); }

    // K consecutive words repeated across the vector.
    template <int K>
    PEQ_LANE_OP V broadcast(const int32_t *p) {
        if constexpr (K == 1) {
            return _mm_set1_epi32(*p);
        } else if constexpr (K == 2) {
            return _mm_shuffle_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)), 0x44);
        } else {
            return load(p);
        }
    }
    // Lane i of the result is lane i - K of cur, or lane W - K + i of prev.
    template <int K>
    PEQ_LANE_OP V shift_in(V cur, V prev) {
        return _mm_alignr_epi8(cur, prev, 16 - 4 * K);
    }
    // Byte shuffle moving lanes first .. first + 3 (mod 4) to lanes 0 .. 3.
    PEQ_LANE_OP V tail_control(int first) {
        int32_t c[4];
        lane_rotation_bytes(first, c);
        return load(c);
    }
    PEQ_LANE_OP V tail_extract(V v, V control) { return _mm_shuffle_epi8(v, control); }
    // For the gain stage: whole vectors as they lie in memory, 16-bit lanes,
    // fixed shifts, and the odd lanes of b with the even lanes of a.
    PEQ_LANE_OP V load_raw(const void *p) {
        return _mm_loadu_si128(static_cast<const __m128i *>(p));
    }
    PEQ_LANE_OP void store_raw(void *p, V v) { _mm_storeu_si128(static_cast<__m128i *>(p), v); }
    PEQ_LANE_OP V set1_16(int16_t v) { return _mm_set1_epi16(v); }
    PEQ_LANE_OP V mullo16(V a, V b) { return _mm_mullo_epi16(a, b); }
    PEQ_LANE_OP V mulhi16(V a, V b) { return _mm_mulhi_epi16(a, b); }
    template <int N>
    PEQ_LANE_OP V srl16(V a) {
        return _mm_srli_epi16(a, N);
    }
    template <int N>
    PEQ_LANE_OP V sll16(V a) {
        return _mm_slli_epi16(a, N);
    }
    template <int N>
    PEQ_LANE_OP V srl64(V a) {
        return _mm_srli_epi64(a, N);
    }
    template <int N>
    PEQ_LANE_OP V sll64(V a) {
        return _mm_slli_epi64(a, N);
    }
    PEQ_LANE_OP V or_(V a, V b) { return _mm_or_si128(a, b); }
    PEQ_LANE_OP V blend_odd(V a, V b) { return _mm_blend_epi16(a, b, 0xCC); }
};

#undef PEQ_LANE_OP

}  // namespace

// No window split of its own: SSE4.1 CPUs run the reference's.
const Engine kSse41Engine{kSse41Shape,        run_pass<Sse41>, scale_lanes<Sse41>,
                          scale_lanes<Sse41>, nullptr,         nullptr};

}  // namespace peq::signal::simd
