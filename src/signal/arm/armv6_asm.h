/* What the ARMv6 assembly files share: a function is global but hidden
 * (libpeq exports only its entry points), word aligned, and typed and sized
 * for the debugger and the instruction counter. For the .S files only. */
#ifndef PEQ_SIGNAL_ARM_ARMV6_ASM_H
#define PEQ_SIGNAL_ARM_ARMV6_ASM_H

/* Assembler, not C: clang-format leaves it alone. */
/* clang-format off */

.macro function name
    .global \name
    .hidden \name
    .type \name, %function
    .p2align 2
\name:
.endm

.macro endfunction name
    .size \name, . - \name
.endm

/* clang-format on */

#endif
