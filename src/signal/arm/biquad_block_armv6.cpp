// The ARMv6 block kernels: which loop of biquad_block_armv6.S a block runs,
// and the loop's turn control. The loops and why they give the reference's
// bits are described there.
//
// 16-bit blocks run the loops with halved feedback history where the
// feedback words fit doubled and the state's outputs are even, the plain
// loop otherwise. 16-bit blocks with stride 1 or -1 (planar and mono frames,
// both zero-phase passes over them) with that history move two samples per
// word: one LDR brings both inputs, LSL #16 and PKHBT make their input
// forms, and one PKHBT packs the two outputs for one STR, four samples per
// turn. Word accesses need the input and the output at the same position in
// a word; one single sample first reaches a word boundary when both start
// mid-word, and pointers at different positions take the strided loop. A
// word's two inputs are read before its two outputs are written, while the
// reference writes the first output before it reads the second input; that
// differs only when the two share an address, which puts the pointers at
// different positions. 32-bit blocks with stride 1 or -1 move two samples
// per LDM and STM.
//
// Counts of zero or less do nothing.
#include "signal/arm/biquad_block_armv6.hpp"

#if PEQ_ARMV6_KERNELS

#include <cstdint>

// The loops (biquad_block_armv6.S): input and output pointers, the stride
// in bytes (the word-pair loops: 1 if one sample runs first), the turn
// control, the records.
#define PEQ_ARMV6_LOOP(name)                                                                 \
    void peq_biquad_block##name##_s2(const void *in, void *out, int32_t stride_bytes,        \
                                     int32_t turns, const peq_coef *coef, peq_state *state); \
    void peq_biquad_block##name##_s5(const void *in, void *out, int32_t stride_bytes,        \
                                     int32_t turns, const peq_coef *coef, peq_state *state);
extern "C" {
PEQ_ARMV6_LOOP(32_armv6_strided)
PEQ_ARMV6_LOOP(16_armv6_strided)
PEQ_ARMV6_LOOP(16_armv6_strided_half)
PEQ_ARMV6_LOOP(32_armv6_up)
PEQ_ARMV6_LOOP(32_armv6_down)
PEQ_ARMV6_LOOP(16_armv6_pairs_up)
PEQ_ARMV6_LOOP(16_armv6_pairs_down)
}
#undef PEQ_ARMV6_LOOP

namespace peq::signal {
namespace {

using Loop = void (*)(const void *in, void *out, int32_t stride_bytes, int32_t turns,
                      const peq_coef *coef, peq_state *state);

// One loop in its two shifts: 5 for scale 32, 2 for any other scale.
struct Scaled {
    Loop by2, by5;
    Loop of(const peq_coef *coef) const { return coef->scale == 32 ? by5 : by2; }
};

constexpr Scaled kStrided32{peq_biquad_block32_armv6_strided_s2,
                            peq_biquad_block32_armv6_strided_s5};
constexpr Scaled kStrided16{peq_biquad_block16_armv6_strided_s2,
                            peq_biquad_block16_armv6_strided_s5};
constexpr Scaled kStrided16Half{peq_biquad_block16_armv6_strided_half_s2,
                                peq_biquad_block16_armv6_strided_half_s5};
constexpr Scaled kUp32{peq_biquad_block32_armv6_up_s2, peq_biquad_block32_armv6_up_s5};
constexpr Scaled kDown32{peq_biquad_block32_armv6_down_s2, peq_biquad_block32_armv6_down_s5};
constexpr Scaled kPairsUp16{peq_biquad_block16_armv6_pairs_up_s2,
                            peq_biquad_block16_armv6_pairs_up_s5};
constexpr Scaled kPairsDown16{peq_biquad_block16_armv6_pairs_down_s2,
                              peq_biquad_block16_armv6_pairs_down_s5};

constexpr bool fits_doubled(int32_t a) {
    return a >= -(int32_t{1} << 30) && a < (int32_t{1} << 30);
}

// The strided loops: the first sample, then four per turn; turns = count - 5.
void strided(const Scaled &loop, const void *in, void *out, const peq_coef *coef, peq_state *state,
             int32_t stride, int32_t count, uint32_t sample_bytes) {
    loop.of(coef)(in, out, static_cast<int32_t>(static_cast<uint32_t>(stride) * sample_bytes),
                  count - 5, coef, state);
}

// The 32-bit LDM/STM loops: the first sample, two per turn, one more for an
// even count.
void contiguous32(const Scaled &loop, const int32_t *in, int32_t *out, const peq_coef *coef,
                  peq_state *state, int32_t count) {
    const int32_t turns = (count - 1) / 2;
    const int32_t even = count % 2 == 0 ? 1 : 0;
    loop.of(coef)(in, out, 0, 2 * turns + even - 2, coef, state);
}

// The word-pair loops: the pointers at the first sample (ascending) or just
// past it (descending), the flag for the sample that reaches a word
// boundary, and the count after it, minus 4.
void pairs16(const int16_t *in, int16_t *out, const peq_coef *coef, peq_state *state, bool down,
             int32_t count) {
    // Ascending, the first word starts at the first sample; descending, it
    // ends with it.
    const bool at_boundary = (reinterpret_cast<uintptr_t>(in) & 2) == (down ? 2u : 0u);
    const int32_t single = at_boundary ? 0 : 1;
    const Scaled &loop = down ? kPairsDown16 : kPairsUp16;
    loop.of(coef)(down ? in + 1 : in, down ? out + 1 : out, single, count - single - 4, coef,
                  state);
}

}  // namespace

void biquad_block16_armv6(const int16_t *in, int16_t *out, const peq_coef *coef, peq_state *state,
                          int32_t stride, int32_t count) {
    if (count <= 0) return;
    if (fits_doubled(coef->neg_a1) && fits_doubled(coef->neg_a2) &&
        ((state->y1 | state->y2) & 1) == 0) {
        // Word pairs need both pointers even and on the same side of a word
        // boundary.
        const uintptr_t apart = reinterpret_cast<uintptr_t>(in) ^ reinterpret_cast<uintptr_t>(out);
        if ((stride == 1 || stride == -1) && (apart & 3) == 0 &&
            (reinterpret_cast<uintptr_t>(in) & 1) == 0) {
            pairs16(in, out, coef, state, stride == -1, count);
        } else {
            strided(kStrided16Half, in, out, coef, state, stride, count, sizeof(int16_t));
        }
    } else {
        strided(kStrided16, in, out, coef, state, stride, count, sizeof(int16_t));
    }
}

void biquad_bands16_armv6(int16_t *x, const peq_coef *coefs, peq_state *states, int32_t bands,
                          int32_t count) {
    if (count <= 0) return;
    for (int32_t b = 0; b < bands; ++b) {
        const peq_coef *coef = &coefs[b];
        peq_state *state = &states[b];
        if (fits_doubled(coef->neg_a1) && fits_doubled(coef->neg_a2) &&
            ((state->y1 | state->y2) & 1) == 0) {
            // Word aligned: no single sample first.
            kPairsUp16.of(coef)(x, x, 0, count - 4, coef, state);
        } else {
            strided(kStrided16, x, x, coef, state, 1, count, sizeof(int16_t));
        }
    }
}

void biquad_block32_armv6(const int32_t *in, int32_t *out, const peq_coef *coef, peq_state *state,
                          int32_t stride, int32_t count) {
    if (count <= 0) return;
    if (stride == 1) {
        contiguous32(kUp32, in, out, coef, state, count);
    } else if (stride == -1) {
        contiguous32(kDown32, in, out, coef, state, count);
    } else {
        strided(kStrided32, in, out, coef, state, stride, count, sizeof(int32_t));
    }
}

}  // namespace peq::signal

#endif  // PEQ_ARMV6_KERNELS
