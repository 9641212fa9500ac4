// ARMv6 tile transport for 16-bit interleaved frames, called by
// cascade_tile_armv6.cpp: two neighbouring channels 2k and 2k + 1 share one
// word of every row (2k in its low half), so one LDR per row brings both;
// PKHBT and PKHTB regroup two rows' words into one word of each channel,
// and STM writes four such words to each of two contiguous tiles. The
// scatter runs the same steps backward. Eight rows per turn.
//
// Arguments: r0 the frame word of the pair's first row (word aligned), r1
// tile A (channel 2k), r2 the row stride in bytes (a multiple of 4), r3 the
// number of turns (at least 1), then on the stack tile B (channel 2k + 1).
// Both tiles are word aligned. Only the pair's halves of the frame are
// read or written.
#include "signal/arm/armv6_target.h"

#if PEQ_ARMV6_KERNELS

    .syntax unified
    .arm
    .text

// Tile B on the stack once r4-r11 and lr are saved.
#define TILE_B_ARG [sp, #36]

#include "signal/arm/armv6_asm.h"

// Rows r and r + 1 in registers p and q become A's word (p.lo | q.lo << 16)
// in a and B's word (p.hi | q.hi << 16) in q.
.macro split a, p, q
    pkhbt \a, \p, \q, lsl #16
    pkhtb \q, \q, \p, asr #16
.endm

// Rows 0..7 land in r5..r12; A's words end in r4 r5 r7 r9 and B's in r6
// r8 r10 r12, both in ascending register order for STM.
function peq_tile_gather16_armv6
    push {r4-r11, lr}
    ldr lr, TILE_B_ARG
1:
    ldr r5, [r0], r2
    ldr r6, [r0], r2
    ldr r7, [r0], r2
    ldr r8, [r0], r2
    ldr r9, [r0], r2
    ldr r10, [r0], r2
    ldr r11, [r0], r2
    ldr r12, [r0], r2
    split r4, r5, r6
    split r5, r7, r8
    split r7, r9, r10
    split r9, r11, r12
    stmia r1!, {r4, r5, r7, r9}
    stmia lr!, {r6, r8, r10, r12}
    subs r3, r3, #1
    bne 1b
    pop {r4-r11, pc}
endfunction peq_tile_gather16_armv6

// A's word a and B's word b (two rows each) become rows r and r + 1, stored
// in order; b is free afterwards.
.macro join a, b
    pkhbt r11, \a, \b, lsl #16
    str r11, [r0], r2
    pkhtb \b, \b, \a, asr #16
    str \b, [r0], r2
.endm

function peq_tile_scatter16_armv6
    push {r4-r11, lr}
    ldr lr, TILE_B_ARG
1:
    ldmia r1!, {r4, r5, r7, r9}
    ldmia lr!, {r6, r8, r10, r12}
    join r4, r6
    join r5, r8
    join r7, r10
    join r9, r12
    subs r3, r3, #1
    bne 1b
    pop {r4-r11, pc}
endfunction peq_tile_scatter16_armv6

    .section .note.GNU-stack, "", %progbits

#endif
