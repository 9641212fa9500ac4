// The section engine on WebAssembly's 128-bit SIMD: four 32-bit lanes per
// vector, the engine of lane_engine.hpp over a policy written in
// WebAssembly's own operations. Only this file and the other files of the
// WebAssembly path set are built for it (the whole module is, with
// -msimd128).
//
// WebAssembly's exact 32 x 32 -> 64-bit products take the lower or the
// upper two lanes (i64x2.extmul_low_i32x4 and _high), not the even or odd
// ones as x86's pmuldq does: here the "even" sections of the engine are
// lanes 0 and 1, the "odd" ones lanes 2 and 3, so that no product needs its
// operands moved into place first. Everything else is the engine's as
// written: the two products' halves are summed in 64-bit lanes, rounded by
// 2^31 and their upper words taken (combine), bit for bit the reference.
#include <wasm_simd128.h>

#include <cstddef>
#include <cstdint>

#include "signal/x86/engines.hpp"
#include "signal/x86/lane_instances.hpp"
#include "signal/x86/lane_plan.hpp"

namespace peq::signal::simd {
namespace {

#define PEQ_LANE_OP static inline __attribute__((always_inline))

struct Simd128 {
    using V = v128_t;
    static constexpr int W = kSimd128Shape.lanes;
    static constexpr int kMaxStages = kSimd128Shape.stages;
    static constexpr bool kPaired = true;  // two sections' products in each 64-bit lane

    PEQ_LANE_OP V zero() { return wasm_i32x4_splat(0); }
    PEQ_LANE_OP V set1(int32_t v) { return wasm_i32x4_splat(v); }
    PEQ_LANE_OP V clamp_bound(int32_t v) { return set1(v); }
    // 2^31 in the lower half of each 64-bit lane: the rounding addend.
    PEQ_LANE_OP V round() { return wasm_i64x2_splat(int64_t{1} << 31); }
    PEQ_LANE_OP V load(const int32_t *p) { return wasm_v128_load(p); }
    PEQ_LANE_OP void store(int32_t *p, V v) { wasm_v128_store(p, v); }
    // Four 16-bit samples in internal form (times 65536), and back.
    PEQ_LANE_OP V load16(const int16_t *p) { return wasm_i32x4_shl(wasm_i32x4_load16x4(p), 16); }
    template <int Shift = 16>
    PEQ_LANE_OP void store16(int16_t *p, V x) {
        const V s = wasm_i32x4_shr(x, Shift);
        wasm_v128_store64_lane(p, wasm_i16x8_narrow_i32x4(s, s), 0);
    }
    // The exact products of lanes 0 and 1 (the "even" sections).
    PEQ_LANE_OP V mul(V a, V b) { return wasm_i64x2_extmul_low_i32x4(a, b); }
    PEQ_LANE_OP V add32(V a, V b) { return wasm_i32x4_add(a, b); }
    PEQ_LANE_OP V sub32(V a, V b) { return wasm_i32x4_sub(a, b); }
    PEQ_LANE_OP V add64(V a, V b) { return wasm_i64x2_add(a, b); }
    // Lanes 2 and 3 (the "odd" sections) moved down to lanes 0 and 1.
    PEQ_LANE_OP V odd(V a) { return wasm_i32x4_shuffle(a, a, 2, 3, 2, 3); }
    // The lower half of each 64-bit lane replaced by the rounding addend.
    PEQ_LANE_OP V low_round(V a, V r) { return wasm_i32x4_shuffle(a, r, 4, 1, 6, 3); }
    // The upper halves of the sums of lanes 0, 1 (e) and of lanes 2, 3 (o).
    PEQ_LANE_OP V combine(V e, V o) { return wasm_i32x4_shuffle(e, o, 1, 3, 5, 7); }
    template <int N>
    PEQ_LANE_OP V sra(V a) {
        return wasm_i32x4_shr(a, N);
    }
    // No per-lane shift counts: the sum is multiplied by 2^shift (4 or 32),
    // the same word modulo 2^32 as the shift.
    PEQ_LANE_OP V shift_info(const int32_t *shift) {
        return wasm_v128_bitselect(set1(32), set1(4), wasm_i32x4_eq(load(shift), set1(5)));
    }
    PEQ_LANE_OP V shl(V a, V factor) { return wasm_i32x4_mul(a, factor); }
    PEQ_LANE_OP V min(V a, V b) { return wasm_i32x4_min(a, b); }
    PEQ_LANE_OP V max(V a, V b) { return wasm_i32x4_max(a, b); }
    PEQ_LANE_OP V and_(V a, V b) { return wasm_v128_and(a, b); }
    PEQ_LANE_OP V cmpgt(V a, V b) { return wasm_i32x4_gt(a, b); }
    // Lanes of b where m is negative, of a elsewhere (the plan's pass words
    // are -1, 0 or 1, so the sign is spread over the lane first).
    PEQ_LANE_OP V select(V a, V b, V m) { return wasm_v128_bitselect(b, a, wasm_i32x4_shr(m, 31)); }
    // A lane mask spread over the 64-bit lane of its product.
    PEQ_LANE_OP V even_mask(V m) { return wasm_i32x4_shuffle(m, m, 0, 0, 1, 1); }
    PEQ_LANE_OP V odd_mask(V m) { return wasm_i32x4_shuffle(m, m, 2, 2, 3, 3); }

    // K consecutive words repeated across the vector.
    template <int K>
    PEQ_LANE_OP V broadcast(const int32_t *p) {
        if constexpr (K == 1) {
            return wasm_v128_load32_splat(p);
        } else if constexpr (K == 2) {
            return wasm_v128_load64_splat(p);
        } else {
            return load(p);
        }
    }
    // Lane i of the result is lane i - K of cur, or lane W - K + i of prev.
    template <int K>
    PEQ_LANE_OP V shift_in(V cur, V prev) {
        static_assert(K == 1 || K == 2);
        if constexpr (K == 1) {
            return wasm_i32x4_shuffle(prev, cur, 3, 4, 5, 6);
        } else {
            return wasm_i32x4_shuffle(prev, cur, 2, 3, 4, 5);
        }
    }
    // Byte indices moving lanes first .. first + 3 (mod 4) to lanes 0 .. 3.
    PEQ_LANE_OP V tail_control(int first) {
        int32_t c[4];
        lane_rotation_bytes(first, c);
        return load(c);
    }
    PEQ_LANE_OP V tail_extract(V v, V control) { return wasm_i8x16_swizzle(v, control); }
};

#undef PEQ_LANE_OP

// The gain stage (gain_lanes.hpp has the arithmetic): bits 11 and up of each
// sample's exact product with the gain word, kept in the sample width. Here
// the products are widened ones (extmul), shifted down by 11 and their lower
// halves taken.
std::ptrdiff_t scale16(const int16_t *in, int16_t *out, int16_t gain, std::ptrdiff_t total) {
    const v128_t g = wasm_i16x8_splat(gain);
    std::ptrdiff_t k = 0;
    for (; k + 8 <= total; k += 8) {
        const v128_t x = wasm_v128_load(in + k);
        const v128_t lo = wasm_i32x4_shr(wasm_i32x4_extmul_low_i16x8(x, g), 11);
        const v128_t hi = wasm_i32x4_shr(wasm_i32x4_extmul_high_i16x8(x, g), 11);
        wasm_v128_store(out + k, wasm_i16x8_shuffle(lo, hi, 0, 2, 4, 6, 8, 10, 12, 14));
    }
    return k;
}

std::ptrdiff_t scale32(const int32_t *in, int32_t *out, int16_t gain, std::ptrdiff_t total) {
    const v128_t g = wasm_i32x4_splat(gain);
    std::ptrdiff_t k = 0;
    for (; k + 4 <= total; k += 4) {
        const v128_t x = wasm_v128_load(in + k);
        const v128_t lo = wasm_u64x2_shr(wasm_i64x2_extmul_low_i32x4(x, g), 11);
        const v128_t hi = wasm_u64x2_shr(wasm_i64x2_extmul_high_i32x4(x, g), 11);
        wasm_v128_store(out + k, wasm_i32x4_shuffle(lo, hi, 0, 2, 4, 6));
    }
    return k;
}

}  // namespace

// No window split of its own: the reference's serves.
const Engine kSimd128Engine{kSimd128Shape, run_pass<Simd128>, scale16, scale32, nullptr, nullptr};

}  // namespace peq::signal::simd
