// ARMv6 gain stage loops, called by gain_stage_armv6.cpp, which runs the
// samples before the first word boundary and after the last whole turn.
// Each turn moves eight words with one LDM and one STM: sixteen 16-bit
// samples or eight 32-bit ones.
//
// Why these instructions give the reference's bits (gain_stage.hpp: the
// exact product floored by an arithmetic shift by 11, kept in the sample
// width), for a gain word g:
// - 16-bit, with G = 32 g in a register (any 16-bit g fits): SMULWB Rd,
//   G, w takes bits 47..16 of the 48-bit product G * (w's low half), which
//   is floor(32 g a / 2^16) = floor(g a / 2^11); SMULWT the same for the
//   high half. PKHBT keeps the low 16 bits of each, the sample width.
// - 32-bit, with G = g * 2^21 modulo 2^32: when -1024 <= g < 1024, G read
//   as signed is g * 2^21 exactly, and SMMUL (bits 63..32 of x * G, no
//   rounding) is floor(x g / 2^11). When 1024 <= g < 2048, G read as
//   signed is g * 2^21 - 2^32, and SMMLA Rd, x, G, x adds x * 2^32 back
//   before it takes bits 63..32: floor((x g 2^21 - x 2^32 + x 2^32) / 2^32)
//   = floor(x g / 2^11). Both keep the low 32 bits, the sample width. Other
//   gains are left to the reference (the table only attenuates).
// Nothing saturates: the reference does not either (with the table's gains
// the result never exceeds the input in magnitude).
//
// Each turn reads its eight words before it writes any, so in-place frames
// (in == out) give the reference's result.
//
// Arguments: r0 the input pointer, r1 the output pointer (both word
// aligned), r2 the number of turns (at least 1), r3 G.
#include "signal/arm/armv6_target.h"

#if PEQ_ARMV6_KERNELS

    .syntax unified
    .arm
    .text

#include "signal/arm/armv6_asm.h"

// Two 16-bit samples of word w, scaled, packed back into w.
.macro pair16 w
    smulwb r12, r3, \w
    smulwt \w, r3, \w
    pkhbt \w, r12, \w, lsl #16
.endm

function peq_gain16_armv6
    push {r4-r11}
1:
    ldmia r0!, {r4-r11}
    pair16 r4
    pair16 r5
    pair16 r6
    pair16 r7
    pair16 r8
    pair16 r9
    pair16 r10
    pair16 r11
    stmia r1!, {r4-r11}
    subs r2, r2, #1
    bne 1b
    pop {r4-r11}
    bx lr
endfunction peq_gain16_armv6

// One 32-bit sample in register x; big selects SMMLA (1024 <= g < 2048).
.macro sample32 x, big
    .if \big
    smmla \x, \x, r3, \x
    .else
    smmul \x, \x, r3
    .endif
.endm

.macro gain32 name, big
function \name
    push {r4-r11}
1:
    ldmia r0!, {r4-r11}
    sample32 r4, \big
    sample32 r5, \big
    sample32 r6, \big
    sample32 r7, \big
    sample32 r8, \big
    sample32 r9, \big
    sample32 r10, \big
    sample32 r11, \big
    stmia r1!, {r4-r11}
    subs r2, r2, #1
    bne 1b
    pop {r4-r11}
    bx lr
endfunction \name
.endm

    gain32 peq_gain32_armv6, 0
    gain32 peq_gain32_armv6_big, 1

    .section .note.GNU-stack, "", %progbits

#endif
