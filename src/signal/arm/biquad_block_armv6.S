// ARMv6 block loops, one AAPCS function per loop and shift, called by the
// kernels in biquad_block_armv6.cpp, which choose the loop. Per sample: one
// load, SMMULR and four SMMLAR for the five rounded products, SSAT with the
// scale's shift for the clamp, the output conversion and one store. The six
// coefficient words and the four state words are loaded once into registers
// and the state is stored once at the end; the loop touches only samples.
//
// Why these instructions give the reference's bits:
// - SMMULR Rd, Rn, Rm takes bits 63..32 of Rn * Rm + 2^31, which is
//   hi(Rn, Rm) = floor((Rn * Rm + 2^31) / 2^32).
// - SMMLAR Rd, Rn, Rm, Ra takes bits 63..32 of Ra * 2^32 + Rn * Rm + 2^31.
//   Ra * 2^32 is a whole multiple of 2^32, so it passes through the floor:
//   floor((Ra * 2^32 + p + 2^31) / 2^32) = Ra + floor((p + 2^31) / 2^32)
//   = Ra + hi(Rn, Rm), and bits 63..32 keep that sum modulo 2^32. Each step
//   thus adds one separately rounded product to the accumulator with a
//   wrapping 32-bit addition, exactly as add_wrap32(acc, mul_hi32_round(u,
//   v)) does; as those additions are modulo 2^32, the order of the five
//   products does not matter either.
// - SSAT Rd, #31, Rm, LSL #s shifts Rm as a 32-bit value (bits moved out are
//   lost, the result is read as signed) and then clamps it to -2^30 ..
//   2^30 - 1: shl_wrap32 followed by sat_q30, folding included.
// tests/signal/arm_kernel_test.cpp checks every path against the C reference
// with records that overflow, wrap and clamp, and with hand-worked sums whose
// terms round separately and wrap.
//
// Each loop is a function of its own with the ordinary AAPCS prologue and
// epilogue, because it needs 14 registers at once (5 coefficients, 4
// history words, 2 pointers, the stride, the turn counter, the
// accumulator): r4-r11 are saved, r0-r3, r12 and lr are the caller's to
// lose. The shift is an immediate of SSAT, so each loop has one function
// per shift (2, and 5 for scale 32).
//
// Arguments: r0 the input pointer, r1 the output pointer, r2 the stride in
// bytes (the word-pair loops: 1 if one sample runs first), r3 the turn
// control (see each loop), then on the stack the coefficient record and
// the state record.
//
// Register map inside a loop:
//   r0 input pointer   r1 output pointer   r2 stride in bytes   r3 turn control
//   r4 neg_a1  r5 b0  r6 b2  r8 neg_a2  r9 b1  (the ldm order of peq_coef;
//   the scale word lands in r7, which then holds the accumulator)
//   r10 x1  r11 y2  r12 x2  lr y1  (the ldm order of peq_state)
// One sample with history roles X = x1, Z = x2, Y = y1, W = y2: the new
// input takes Z's register once b2 * x2 is summed, the output takes W's once
// neg_a2 * y2 is summed, so afterwards x1 = Z, x2 = X, y1 = W, y2 = Y. A
// turn moves the history by renaming registers: every second sample uses
// the registers with their roles swapped, so no copies are needed, and four
// samples per turn halve the loop test's share. Every positive count runs
// its samples in order through the same arithmetic, so the outputs and the
// final state equal the sample-by-sample reference.
//
// The 16-bit loops write y_int >> 15, not y, so they can keep y_int = y / 2
// as the feedback history and multiply it by doubled feedback words instead:
// (2 a) * y_int is the same exact product as a * (2 y_int), hence the same
// rounded high word, and the doubling per sample goes away. That holds when
// the doubled words fit in 32 bits (-2^30 <= neg_a1, neg_a2 < 2^30, as in
// designed sections) and the stored outputs are even (always, unless a
// caller wrote odd words into the state); otherwise the plain loop runs.
#include "signal/arm/armv6_target.h"

#if PEQ_ARMV6_KERNELS

    .syntax unified
    .arm
    .text

// The stack arguments once r4-r11 and lr are saved.
#define COEF_ARG [sp, #36]
#define STATE_ARG [sp, #40]

#include "signal/arm/armv6_asm.h"

// The prologue: r4-r9 the coefficient record, lr the state record's address.
.macro enter
    push {r4-r11, lr}
    ldr r12, COEF_ARG
    ldm r12, {r4-r9}
    ldr lr, STATE_ARG
.endm

.macro leave
    pop {r4-r11, pc}
.endm

// ---------------------------------------------------------------------------
// One sample, strided. The sum of the five products; the input load sits
// after the first product, which frees Z.

// 32-bit: y = 2 y_int is both the history and the output.
.macro step32 x, z, y, w, shift, by
    smmulr r7, r6, \z
    ldr \z, [r0], \by
    smmlar r7, r5, \z, r7
    smmlar r7, r9, \x, r7
    smmlar r7, r8, \w, r7
    smmlar r7, r4, \y, r7
    ssat \w, #31, r7, lsl #\shift
    add \w, \w, \w
    str \w, [r1], \by
.endm

// 16-bit: output y_int >> 15; with half = 0 the history is y = 2 y_int,
// with half = 1 it is y_int (doubled feedback words).
.macro step16 x, z, y, w, shift, half
    smmulr r7, r6, \z
    ldrsh \z, [r0], r2
    lsl \z, \z, #16
    smmlar r7, r5, \z, r7
    smmlar r7, r9, \x, r7
    smmlar r7, r8, \w, r7
    smmlar r7, r4, \y, r7
    ssat \w, #31, r7, lsl #\shift
    asr r7, \w, #15
    strh r7, [r1], r2
    .if \half == 0
    add \w, \w, \w
    .endif
.endm

// The two role assignments: A at the start of the block, B after one sample.
.macro step_a width, shift, half
    .if \width == 32
    step32 r10, r12, lr, r11, \shift, r2
    .else
    step16 r10, r12, lr, r11, \shift, \half
    .endif
.endm

.macro step_b width, shift, half
    .if \width == 32
    step32 r12, r10, r11, lr, \shift, r2
    .else
    step16 r12, r10, r11, lr, \shift, \half
    .endif
.endm

// Doubled feedback words and halved feedback history on entry, and the
// history doubled back on exit (r11 and lr hold the two outputs in either
// role assignment).
.macro half_enter
    lsl r4, r4, #1
    lsl r8, r8, #1
    asr r11, r11, #1
    asr lr, lr, #1
.endm

.macro half_leave
    lsl r11, r11, #1
    lsl lr, lr, #1
.endm

// A strided block. Turn control: r3 = count - 5, the samples after the
// first minus 4. The loop subtracts 4 per turn and repeats while r3 stays
// >= 0, leaving r3 = (samples left over) - 4, whose low two bits say whether
// two more samples and one more remain. After the block the roles are A
// again for even counts and B for odd ones; the state record is written
// accordingly.
.macro strided name, width, shift, half
function \name
    enter
    ldm lr, {r10-r12, lr}
    .if \half
    half_enter
    .endif
    step_a \width, \shift, \half
    cmp r3, #0
    blt 2f
1:
    step_b \width, \shift, \half
    step_a \width, \shift, \half
    step_b \width, \shift, \half
    step_a \width, \shift, \half
    subs r3, r3, #4
    bpl 1b
2:
    tst r3, #2
    beq 3f
    step_b \width, \shift, \half
    step_a \width, \shift, \half
3:
    tst r3, #1
    beq 4f
    step_b \width, \shift, \half
    .if \half
    half_leave
    .endif
    ldr r7, STATE_ARG
    stm r7, {r10-r12, lr}
    leave
4:
    .if \half
    half_leave
    .endif
    ldr r7, STATE_ARG
    str r12, [r7]
    str lr, [r7, #4]
    str r10, [r7, #8]
    str r11, [r7, #12]
    leave
endfunction \name
.endm

// ---------------------------------------------------------------------------
// 32-bit blocks with stride 1 or -1 (planar frames, mono frames, the
// zero-phase passes over them): each turn loads its two inputs with one LDM
// and stores its two outputs with one STM, which needs the stride register
// as a second accumulator (r2, for the turn's second sample) and its own
// register map, since LDM and STM order registers by address:
//   before the first sample: x1 X0, x2 Z0, y1 Y0, y2 W0 (one step, as above);
//   in the loop: x1 X = Z0, x2 Z = X0, y1 Y = W0, y2 W = Y0, and a turn
//   leaves them in place: the inputs of samples a and b land in Z and X, the
//   outputs in W and Y.
// Ascending, LDM/STM put sample a (the lower address) in the lower register:
// Z < X and W < Y; descending the other way round.
.macro pair32 x, z, y, w, shift, up
    smmulr r7, r6, \z
    smmlar r7, r9, \x, r7
    smmulr r2, r6, \x
    .if \up
    ldmia r0!, {r10, r11}
    .else
    ldmda r0!, {r10, r11}
    .endif
    smmlar r7, r5, \z, r7
    smmlar r7, r8, \w, r7
    smmlar r7, r4, \y, r7
    smmlar r2, r5, \x, r2
    smmlar r2, r9, \z, r2
    ssat \w, #31, r7, lsl #\shift
    add \w, \w, \w
    smmlar r2, r8, \y, r2
    smmlar r2, r4, \w, r2
    ssat \y, #31, r2, lsl #\shift
    add \y, \y, \y
    .if \up
    stmia r1!, {r12, lr}
    .else
    stmda r1!, {r12, lr}
    .endif
.endm

.macro store_state x1, y2, x2, y1
    str \x1, [r7]
    str \y2, [r7, #4]
    str \x2, [r7, #8]
    str \y1, [r7, #12]
.endm

// X0 Z0 Y0 W0 are the registers of x1 x2 y1 y2 on entry, filled from the
// state record at lr (lr last). Turn control: r3 = 2 x turns + (count even)
// - 2 with turns = (count - 1) / 2; the loop subtracts 2 per turn and
// repeats while r3 stays >= 0, leaving r3 = -2 (odd count: no last sample)
// or -1 (even count: one more sample).
.macro contiguous32 name, shift, up, x0, z0, y0, w0
function \name
    enter
    .if \up
    ldr r10, [lr]
    ldr r11, [lr, #8]
    ldr r12, [lr, #12]
    ldr lr, [lr, #4]
    step32 \x0, \z0, \y0, \w0, \shift, #4
    .else
    ldr r11, [lr]
    ldr r12, [lr, #4]
    ldr r10, [lr, #8]
    ldr lr, [lr, #12]
    step32 \x0, \z0, \y0, \w0, \shift, #-4
    .endif
    cmp r3, #0
    blt 2f
1:
    pair32 \z0, \x0, \w0, \y0, \shift, \up
    subs r3, r3, #2
    bpl 1b
2:
    tst r3, #1
    beq 3f
    .if \up
    step32 \z0, \x0, \w0, \y0, \shift, #4
    .else
    step32 \z0, \x0, \w0, \y0, \shift, #-4
    .endif
    ldr r7, STATE_ARG
    store_state \x0, \w0, \z0, \y0
    leave
3:
    ldr r7, STATE_ARG
    store_state \z0, \y0, \x0, \w0
    leave
endfunction \name
.endm

// ---------------------------------------------------------------------------
// 16-bit word pairs, history y_int (doubled feedback words). The map at the
// loop's top is the ldm map: x1 r10, x2 r12, y1 lr, y2 r11, and r2 is free
// (the stride is fixed and becomes immediates), the fifth register a pair
// needs.
// A pair takes samples a then b; X Z Y W hold x1 x2 y1 y2 and T is free.
// Ascending, a is the word's low half: the word goes to Z once b2 * x2 is
// summed, xa = word << 16 to T, xb = word with its low half cleared (taken
// from T) to X once b2 * x1 of sample b is summed; ya goes to W, yb to Y,
// and Z packs the outputs. Afterwards x1 = X, x2 = T, y1 = Y, y2 = W and Z
// is free, so two pairs (Z and T trading places) return to the top's map.
.macro pair16_up x, z, y, w, t, shift
    smmulr r7, r6, \z
    ldr \z, [r0], #4
    smmlar r7, r9, \x, r7
    smmlar r7, r8, \w, r7
    lsl \t, \z, #16
    smmlar r7, r4, \y, r7
    smmlar r7, r5, \t, r7
    ssat \w, #31, r7, lsl #\shift
    smmulr r7, r6, \x
    smmlar r7, r9, \t, r7
    pkhbt \x, \t, \z
    smmlar r7, r8, \y, r7
    smmlar r7, r4, \w, r7
    smmlar r7, r5, \x, r7
    ssat \y, #31, r7, lsl #\shift
    asr \z, \w, #15
    pkhbt \z, \z, \y, lsl #1
    str \z, [r1], #4
.endm

// Descending, r0 and r1 point just past sample a, which is the word's high
// half: the word goes to Z, xb = word << 16 to T, xa (the word with its low
// half cleared) back to Z; X packs the outputs, yb low, ya high. Afterwards
// x1 = T, x2 = Z, y1 = Y, y2 = W and X is free: here X and T trade places.
.macro pair16_down x, z, y, w, t, shift
    smmulr r7, r6, \z
    ldr \z, [r0, #-4]!
    smmlar r7, r9, \x, r7
    smmlar r7, r8, \w, r7
    lsl \t, \z, #16
    smmlar r7, r4, \y, r7
    pkhbt \z, \t, \z
    smmlar r7, r5, \z, r7
    ssat \w, #31, r7, lsl #\shift
    smmulr r7, r6, \x
    smmlar r7, r9, \z, r7
    smmlar r7, r8, \y, r7
    smmlar r7, r4, \w, r7
    smmlar r7, r5, \t, r7
    ssat \y, #31, r7, lsl #\shift
    asr \x, \y, #15
    pkhbt \x, \x, \w, lsl #1
    str \x, [r1, #-4]!
.endm

// One sample that keeps the top's map (two moves shift the history), for the
// sample that reaches a word boundary and the odd one at the end.
.macro step16_keep shift, up
    smmulr r7, r6, r12
    mov r12, r10
    .if \up
    ldrsh r10, [r0], #2
    .else
    ldrsh r10, [r0, #-2]!
    .endif
    smmlar r7, r9, r12, r7
    lsl r10, r10, #16
    smmlar r7, r8, r11, r7
    mov r11, lr
    smmlar r7, r4, r11, r7
    smmlar r7, r5, r10, r7
    ssat lr, #31, r7, lsl #\shift
    asr r7, lr, #15
    .if \up
    strh r7, [r1], #2
    .else
    strh r7, [r1, #-2]!
    .endif
.endm

// The top's pair and the swapped pair of each direction; a lone pair leaves
// one history word in the free register, and the move puts it back.
.macro pair_top shift, up
    .if \up
    pair16_up r10, r12, lr, r11, r2, \shift
    .else
    pair16_down r10, r12, lr, r11, r2, \shift
    .endif
.endm

.macro pair_swapped shift, up
    .if \up
    pair16_up r10, r2, lr, r11, r12, \shift
    .else
    pair16_down r2, r12, lr, r11, r10, \shift
    .endif
.endm

.macro pair_move up
    .if \up
    mov r12, r2
    .else
    mov r10, r2
    .endif
.endm

// r2 = 1 when one sample runs first, r3 = the samples left after it - 4: the
// loop subtracts 4 per turn and repeats while r3 stays >= 0, leaving r3 =
// (samples left over) - 4, whose low two bits say whether a pair and a single
// sample remain.
.macro pairs16 name, shift, up
function \name
    enter
    ldm lr, {r10-r12, lr}
    half_enter
    cmp r2, #0
    beq 1f
    step16_keep \shift, \up
1:
    cmp r3, #0
    blt 3f
2:
    pair_top \shift, \up
    pair_swapped \shift, \up
    subs r3, r3, #4
    bpl 2b
3:
    tst r3, #2
    beq 4f
    pair_top \shift, \up
    pair_move \up
4:
    tst r3, #1
    beq 5f
    step16_keep \shift, \up
5:
    half_leave
    ldr r7, STATE_ARG
    stm r7, {r10-r12, lr}
    leave
endfunction \name
.endm

// ---------------------------------------------------------------------------
// The functions, declared in biquad_block_armv6.cpp.
    strided peq_biquad_block32_armv6_strided_s2, 32, 2, 0
    strided peq_biquad_block32_armv6_strided_s5, 32, 5, 0
    strided peq_biquad_block16_armv6_strided_s2, 16, 2, 0
    strided peq_biquad_block16_armv6_strided_s5, 16, 5, 0
    strided peq_biquad_block16_armv6_strided_half_s2, 16, 2, 1
    strided peq_biquad_block16_armv6_strided_half_s5, 16, 5, 1
    contiguous32 peq_biquad_block32_armv6_up_s2, 2, 1, r10, r11, r12, lr
    contiguous32 peq_biquad_block32_armv6_up_s5, 5, 1, r10, r11, r12, lr
    contiguous32 peq_biquad_block32_armv6_down_s2, 2, 0, r11, r10, lr, r12
    contiguous32 peq_biquad_block32_armv6_down_s5, 5, 0, r11, r10, lr, r12
    pairs16 peq_biquad_block16_armv6_pairs_up_s2, 2, 1
    pairs16 peq_biquad_block16_armv6_pairs_up_s5, 5, 1
    pairs16 peq_biquad_block16_armv6_pairs_down_s2, 2, 0
    pairs16 peq_biquad_block16_armv6_pairs_down_s5, 5, 0

    .section .note.GNU-stack, "", %progbits

#endif
