// ARMv6 block kernels. Per sample: one load, SMMULR and four SMMLAR for the
// five rounded products, SSAT with the scale's shift for the clamp, the
// output conversion and one store. The six coefficient words and the four
// state words are loaded once into registers and the state is stored once at
// the end; the loop touches only samples.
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
// The whole block runs in one assembly statement because the loop needs 14
// registers at once (5 coefficients, 4 history words, 2 pointers, the
// stride, the turn counter, the accumulator), more than the compiler keeps
// free around it; the statement saves and restores every register it uses,
// so it works at any optimisation level.
//
// Loop structure: the first output before the loop, four per turn, the up
// to three left over after it. A turn moves the history by renaming
// registers: every second sample uses the registers with their roles
// swapped, so no copies are needed, and four samples per turn halve the
// loop test's share. Every positive count runs its samples in order through
// the same arithmetic, so the outputs and the final state equal the
// sample-by-sample reference; counts of zero or less do nothing.
//
// The shift is an immediate of SSAT, so each shift has its own instance. The
// 16-bit kernel writes y_int >> 15, not y, so it can keep y_int = y / 2 as
// its feedback history and multiply it by doubled feedback words instead:
// (2 a) * y_int is the same exact product as a * (2 y_int), hence the same
// rounded high word, and the doubling per sample goes away. That holds when
// the doubled words fit in 32 bits (-2^30 <= neg_a1, neg_a2 < 2^30, as in
// designed sections) and the stored outputs are even (always, unless a
// caller wrote odd words into the state); otherwise the plain loop runs.
//
// 16-bit blocks with stride 1 or -1 (planar and mono frames, both zero-phase
// passes over them) with that history move two samples per word: one LDR
// brings both inputs, LSL #16 and PKHBT make their input forms, and one PKHBT
// packs the two outputs for one STR, four samples per turn. Word accesses
// need the input and the output at the same position in a word; one single
// sample first reaches a word boundary when both start mid-word, and
// pointers at different positions take the strided loop. A word's two inputs
// are read before its two outputs are written, while the reference writes
// the first output before it reads the second input; that differs only when
// the two share an address, which puts the pointers at different positions.
#include "signal/arm/biquad_block_armv6.hpp"

#if PEQ_ARMV6_KERNELS

#include <cstdint>

namespace peq::signal {
namespace {

// What the assembly loads first, in register order r0-r3, r12, lr.
struct Frame {
    const void *in;
    void *out;
    int32_t stride_bytes;  // the word-pair loops: 1 if one sample runs first
    int32_t turns_ctl;     // each block's loop control, see there
    const peq_coef *coef;
    peq_state *state;
};

// Register map inside the statement:
//   r0 input pointer   r1 output pointer   r2 stride in bytes   r3 turn control
//   r4 neg_a1  r5 b0  r6 b2  r8 neg_a2  r9 b1  (the ldm order of peq_coef;
//   the scale word lands in r7, which then holds the accumulator)
//   r10 x1  r11 y2  r12 x2  lr y1  (the ldm order of peq_state)
// One sample with history roles X = x1, Z = x2, Y = y1, W = y2: the new
// input takes Z's register once b2 * x2 is summed, the output takes W's once
// neg_a2 * y2 is summed, so afterwards x1 = Z, x2 = X, y1 = W, y2 = Y.
#define PEQ_SUM(X, Z, Y, W, LOAD)           \
    "smmulr r7, r6, " Z "\n\t"              \
    LOAD                                    \
    "smmlar r7, r5, " Z ", r7\n\t"          \
    "smmlar r7, r9, " X ", r7\n\t"          \
    "smmlar r7, r8, " W ", r7\n\t"          \
    "smmlar r7, r4, " Y ", r7\n\t"          \
    "ssat " W ", #31, r7, lsl %[shift]\n\t"

#define PEQ_LOAD32(Z, BY) "ldr " Z ", [r0], " BY "\n\t"
#define PEQ_LOAD16(Z) "ldrsh " Z ", [r0], r2\n\t" "lsl " Z ", " Z ", #16\n\t"

// 32-bit: y = 2 y_int is both the history and the output.
#define PEQ_STEP32_BY(X, Z, Y, W, BY)     \
    PEQ_SUM(X, Z, Y, W, PEQ_LOAD32(Z, BY)) \
    "add " W ", " W ", " W "\n\t"         \
    "str " W ", [r1], " BY "\n\t"
#define PEQ_STEP32(X, Z, Y, W) PEQ_STEP32_BY(X, Z, Y, W, "r2")

// 16-bit, history y: output y_int >> 15, then y = 2 y_int.
#define PEQ_STEP16(X, Z, Y, W)        \
    PEQ_SUM(X, Z, Y, W, PEQ_LOAD16(Z)) \
    "asr r7, " W ", #15\n\t"          \
    "strh r7, [r1], r2\n\t"           \
    "add " W ", " W ", " W "\n\t"

// 16-bit, history y_int with doubled feedback words.
#define PEQ_STEP16_HALF(X, Z, Y, W)   \
    PEQ_SUM(X, Z, Y, W, PEQ_LOAD16(Z)) \
    "asr r7, " W ", #15\n\t"          \
    "strh r7, [r1], r2\n\t"

// The two role assignments: A at the start of the block, B after one sample.
#define PEQ_ROLES_A "r10", "r12", "lr", "r11"
#define PEQ_ROLES_B "r12", "r10", "r11", "lr"
#define PEQ_EXPAND(M, ...) M(__VA_ARGS__)

// Turn control: r3 = count - 5, the samples after the first minus 4. The
// loop subtracts 4 per turn and repeats while r3 stays >= 0, leaving r3 =
// (samples left over) - 4, whose low two bits say whether two more samples
// and one more remain. After the block the roles are A again for even counts
// and B for odd ones; the state record is written accordingly.
#define PEQ_BLOCK(STEP, ENTER, LEAVE)                                   \
    "push {r0-r12, lr}\n\t"                                             \
    "ldm %[f], {r0-r3, r12, lr}\n\t"                                    \
    "push {lr}\n\t"                                                     \
    "ldm r12, {r4-r9}\n\t"                                              \
    "ldm lr, {r10-r12, lr}\n\t"                                         \
    ENTER                                                               \
    PEQ_EXPAND(STEP, PEQ_ROLES_A)                                       \
    "cmp r3, #0\n\t"                                                    \
    "blt 2f\n"                                                          \
    "1:\n\t"                                                            \
    PEQ_EXPAND(STEP, PEQ_ROLES_B)                                       \
    PEQ_EXPAND(STEP, PEQ_ROLES_A)                                       \
    PEQ_EXPAND(STEP, PEQ_ROLES_B)                                       \
    PEQ_EXPAND(STEP, PEQ_ROLES_A)                                       \
    "subs r3, r3, #4\n\t"                                               \
    "bpl 1b\n"                                                          \
    "2:\n\t"                                                            \
    "tst r3, #2\n\t"                                                    \
    "beq 3f\n\t"                                                        \
    PEQ_EXPAND(STEP, PEQ_ROLES_B)                                       \
    PEQ_EXPAND(STEP, PEQ_ROLES_A)                                       \
    "3:\n\t"                                                            \
    "tst r3, #1\n\t"                                                    \
    "beq 4f\n\t"                                                        \
    PEQ_EXPAND(STEP, PEQ_ROLES_B)                                       \
    LEAVE                                                               \
    "pop {r7}\n\t"                                                      \
    "stm r7, {r10-r12, lr}\n\t"                                         \
    "b 5f\n"                                                            \
    "4:\n\t"                                                            \
    LEAVE                                                               \
    "pop {r7}\n\t"                                                      \
    "str r12, [r7]\n\t"                                                 \
    "str lr, [r7, #4]\n\t"                                              \
    "str r10, [r7, #8]\n\t"                                             \
    "str r11, [r7, #12]\n"                                              \
    "5:\n\t"                                                            \
    "pop {r0-r12, lr}"

// Doubled feedback words and halved feedback history on entry, and the
// history doubled back on exit (r11 and lr hold the two outputs in either
// role assignment).
#define PEQ_HALF_ENTER \
    "lsl r4, r4, #1\n\tlsl r8, r8, #1\n\tasr r11, r11, #1\n\tasr lr, lr, #1\n\t"
#define PEQ_HALF_LEAVE "lsl r11, r11, #1\n\tlsl lr, lr, #1\n\t"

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
#define PEQ_PAIR32(X, Z, Y, W, LDM, STM)        \
    "smmulr r7, r6, " Z "\n\t"                  \
    "smmlar r7, r9, " X ", r7\n\t"              \
    "smmulr r2, r6, " X "\n\t"                  \
    LDM                                         \
    "smmlar r7, r5, " Z ", r7\n\t"              \
    "smmlar r7, r8, " W ", r7\n\t"              \
    "smmlar r7, r4, " Y ", r7\n\t"              \
    "smmlar r2, r5, " X ", r2\n\t"              \
    "smmlar r2, r9, " Z ", r2\n\t"              \
    "ssat " W ", #31, r7, lsl %[shift]\n\t"     \
    "add " W ", " W ", " W "\n\t"               \
    "smmlar r2, r8, " Y ", r2\n\t"              \
    "smmlar r2, r4, " W ", r2\n\t"              \
    "ssat " Y ", #31, r2, lsl %[shift]\n\t"     \
    "add " Y ", " Y ", " Y "\n\t"               \
    STM

// X0 Z0 Y0 W0 are the registers of x1 x2 y1 y2 on entry; LOAD_STATE fills
// them from the state record at lr (lr last). Turn control: r3 = 2 x turns +
// (count even) - 2 with turns = (count - 1) / 2; the loop subtracts 2 per
// turn and repeats while r3 stays >= 0, leaving r3 = -2 (odd count: no last
// sample) or -1 (even count: one more sample).
#define PEQ_STORE_STATE(X1, Y2, X2, Y1) \
    "str " X1 ", [r7]\n\t"              \
    "str " Y2 ", [r7, #4]\n\t"          \
    "str " X2 ", [r7, #8]\n\t"          \
    "str " Y1 ", [r7, #12]\n\t"
#define PEQ_BLOCK32_CONTIGUOUS(X0, Z0, Y0, W0, LOAD_STATE, BY, LDM, STM) \
    "push {r0-r12, lr}\n\t"                                             \
    "ldm %[f], {r0-r3, r12, lr}\n\t"                                    \
    "push {lr}\n\t"                                                     \
    "ldm r12, {r4-r9}\n\t"                                              \
    LOAD_STATE                                                          \
    PEQ_STEP32_BY(X0, Z0, Y0, W0, BY)                                   \
    "cmp r3, #0\n\t"                                                    \
    "blt 2f\n"                                                          \
    "1:\n\t"                                                            \
    PEQ_PAIR32(Z0, X0, W0, Y0, LDM, STM)                                \
    "subs r3, r3, #2\n\t"                                               \
    "bpl 1b\n"                                                          \
    "2:\n\t"                                                            \
    "tst r3, #1\n\t"                                                    \
    "beq 3f\n\t"                                                        \
    PEQ_STEP32_BY(Z0, X0, W0, Y0, BY)                                   \
    "pop {r7}\n\t"                                                      \
    PEQ_STORE_STATE(X0, W0, Z0, Y0)                                     \
    "b 4f\n"                                                            \
    "3:\n\t"                                                            \
    "pop {r7}\n\t"                                                      \
    PEQ_STORE_STATE(Z0, Y0, X0, W0)                                     \
    "4:\n\t"                                                            \
    "pop {r0-r12, lr}"

#define PEQ_ASCENDING                                                            \
    "r10", "r11", "r12", "lr",                                                   \
    "ldr r10, [lr]\n\tldr r11, [lr, #8]\n\tldr r12, [lr, #12]\n\tldr lr, [lr, #4]\n\t", \
    "#4", "ldmia r0!, {r10, r11}\n\t", "stmia r1!, {r12, lr}\n\t"
#define PEQ_DESCENDING                                                           \
    "r11", "r10", "lr", "r12",                                                   \
    "ldr r11, [lr]\n\tldr r12, [lr, #4]\n\tldr r10, [lr, #8]\n\tldr lr, [lr, #12]\n\t", \
    "#-4", "ldmda r0!, {r10, r11}\n\t", "stmda r1!, {r12, lr}\n\t"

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
#define PEQ_PAIR16_UP(X, Z, Y, W, T)          \
    "smmulr r7, r6, " Z "\n\t"                \
    "ldr " Z ", [r0], #4\n\t"                 \
    "smmlar r7, r9, " X ", r7\n\t"            \
    "smmlar r7, r8, " W ", r7\n\t"            \
    "lsl " T ", " Z ", #16\n\t"               \
    "smmlar r7, r4, " Y ", r7\n\t"            \
    "smmlar r7, r5, " T ", r7\n\t"            \
    "ssat " W ", #31, r7, lsl %[shift]\n\t"   \
    "smmulr r7, r6, " X "\n\t"                \
    "smmlar r7, r9, " T ", r7\n\t"            \
    "pkhbt " X ", " T ", " Z "\n\t"           \
    "smmlar r7, r8, " Y ", r7\n\t"            \
    "smmlar r7, r4, " W ", r7\n\t"            \
    "smmlar r7, r5, " X ", r7\n\t"            \
    "ssat " Y ", #31, r7, lsl %[shift]\n\t"   \
    "asr " Z ", " W ", #15\n\t"               \
    "pkhbt " Z ", " Z ", " Y ", lsl #1\n\t"   \
    "str " Z ", [r1], #4\n\t"

// Descending, r0 and r1 point just past sample a, which is the word's high
// half: the word goes to Z, xb = word << 16 to T, xa (the word with its low
// half cleared) back to Z; X packs the outputs, yb low, ya high. Afterwards
// x1 = T, x2 = Z, y1 = Y, y2 = W and X is free: here X and T trade places.
#define PEQ_PAIR16_DOWN(X, Z, Y, W, T)        \
    "smmulr r7, r6, " Z "\n\t"                \
    "ldr " Z ", [r0, #-4]!\n\t"               \
    "smmlar r7, r9, " X ", r7\n\t"            \
    "smmlar r7, r8, " W ", r7\n\t"            \
    "lsl " T ", " Z ", #16\n\t"               \
    "smmlar r7, r4, " Y ", r7\n\t"            \
    "pkhbt " Z ", " T ", " Z "\n\t"           \
    "smmlar r7, r5, " Z ", r7\n\t"            \
    "ssat " W ", #31, r7, lsl %[shift]\n\t"   \
    "smmulr r7, r6, " X "\n\t"                \
    "smmlar r7, r9, " Z ", r7\n\t"            \
    "smmlar r7, r8, " Y ", r7\n\t"            \
    "smmlar r7, r4, " W ", r7\n\t"            \
    "smmlar r7, r5, " T ", r7\n\t"            \
    "ssat " Y ", #31, r7, lsl %[shift]\n\t"   \
    "asr " X ", " Y ", #15\n\t"               \
    "pkhbt " X ", " X ", " W ", lsl #1\n\t"   \
    "str " X ", [r1, #-4]!\n\t"

// One sample that keeps the top's map (two moves shift the history), for the
// sample that reaches a word boundary and the odd one at the end.
#define PEQ_STEP16_KEEP(LOADH, STOREH)        \
    "smmulr r7, r6, r12\n\t"                  \
    "mov r12, r10\n\t"                        \
    "ldrsh r10, " LOADH "\n\t"                \
    "smmlar r7, r9, r12, r7\n\t"              \
    "lsl r10, r10, #16\n\t"                   \
    "smmlar r7, r8, r11, r7\n\t"              \
    "mov r11, lr\n\t"                         \
    "smmlar r7, r4, r11, r7\n\t"              \
    "smmlar r7, r5, r10, r7\n\t"              \
    "ssat lr, #31, r7, lsl %[shift]\n\t"      \
    "asr r7, lr, #15\n\t"                     \
    "strh r7, " STOREH "\n\t"

// r2 = 1 when one sample runs first, r3 = the samples left after it - 4: the
// loop subtracts 4 per turn and repeats while r3 stays >= 0, leaving r3 =
// (samples left over) - 4, whose low two bits say whether a pair and a single
// sample remain. A lone pair leaves one history word in the free register;
// MOVE puts it back.
#define PEQ_BLOCK16_CONTIGUOUS(PAIR, TOP, SWAPPED, MOVE, LOADH, STOREH) \
    "push {r0-r12, lr}\n\t"                                             \
    "ldm %[f], {r0-r3, r12, lr}\n\t"                                    \
    "push {lr}\n\t"                                                     \
    "ldm r12, {r4-r9}\n\t"                                              \
    "ldm lr, {r10-r12, lr}\n\t"                                         \
    PEQ_HALF_ENTER                                                      \
    "cmp r2, #0\n\t"                                                    \
    "beq 1f\n\t"                                                        \
    PEQ_STEP16_KEEP(LOADH, STOREH)                                      \
    "1:\n\t"                                                            \
    "cmp r3, #0\n\t"                                                    \
    "blt 3f\n"                                                          \
    "2:\n\t"                                                            \
    PAIR TOP                                                            \
    PAIR SWAPPED                                                        \
    "subs r3, r3, #4\n\t"                                               \
    "bpl 2b\n"                                                          \
    "3:\n\t"                                                            \
    "tst r3, #2\n\t"                                                    \
    "beq 4f\n\t"                                                        \
    PAIR TOP                                                            \
    MOVE                                                                \
    "4:\n\t"                                                            \
    "tst r3, #1\n\t"                                                    \
    "beq 5f\n\t"                                                        \
    PEQ_STEP16_KEEP(LOADH, STOREH)                                      \
    "5:\n\t"                                                            \
    PEQ_HALF_LEAVE                                                      \
    "pop {r7}\n\t"                                                      \
    "stm r7, {r10-r12, lr}\n\t"                                         \
    "pop {r0-r12, lr}"

#define PEQ_PAIRS_UP                                 \
    PEQ_PAIR16_UP,                                   \
    ("r10", "r12", "lr", "r11", "r2"),               \
    ("r10", "r2", "lr", "r11", "r12"),               \
    "mov r12, r2\n\t", "[r0], #2", "[r1], #2"
#define PEQ_PAIRS_DOWN                               \
    PEQ_PAIR16_DOWN,                                 \
    ("r10", "r12", "lr", "r11", "r2"),               \
    ("r2", "r12", "lr", "r11", "r10"),               \
    "mov r10, r2\n\t", "[r0, #-2]!", "[r1, #-2]!"

enum class Loop { wide, narrow, narrow_half, wide_up, wide_down, pairs_up, pairs_down };

template <Loop L, int Shift>
void run_block(const Frame &f) {
    if constexpr (L == Loop::wide) {
        __asm__ volatile(PEQ_BLOCK(PEQ_STEP32, "", "")
                         :
                         : [f] "r"(&f), [shift] "I"(Shift)
                         : "cc", "memory");
    } else if constexpr (L == Loop::narrow) {
        __asm__ volatile(PEQ_BLOCK(PEQ_STEP16, "", "")
                         :
                         : [f] "r"(&f), [shift] "I"(Shift)
                         : "cc", "memory");
    } else if constexpr (L == Loop::narrow_half) {
        __asm__ volatile(PEQ_BLOCK(PEQ_STEP16_HALF, PEQ_HALF_ENTER, PEQ_HALF_LEAVE)
                         :
                         : [f] "r"(&f), [shift] "I"(Shift)
                         : "cc", "memory");
    } else if constexpr (L == Loop::wide_up) {
        __asm__ volatile(PEQ_EXPAND(PEQ_BLOCK32_CONTIGUOUS, PEQ_ASCENDING)
                         :
                         : [f] "r"(&f), [shift] "I"(Shift)
                         : "cc", "memory");
    } else if constexpr (L == Loop::wide_down) {
        __asm__ volatile(PEQ_EXPAND(PEQ_BLOCK32_CONTIGUOUS, PEQ_DESCENDING)
                         :
                         : [f] "r"(&f), [shift] "I"(Shift)
                         : "cc", "memory");
    } else if constexpr (L == Loop::pairs_up) {
        __asm__ volatile(PEQ_EXPAND(PEQ_BLOCK16_CONTIGUOUS, PEQ_PAIRS_UP)
                         :
                         : [f] "r"(&f), [shift] "I"(Shift)
                         : "cc", "memory");
    } else {
        __asm__ volatile(PEQ_EXPAND(PEQ_BLOCK16_CONTIGUOUS, PEQ_PAIRS_DOWN)
                         :
                         : [f] "r"(&f), [shift] "I"(Shift)
                         : "cc", "memory");
    }
}

template <Loop L>
void run_scaled(const Frame &f) {
    if (f.coef->scale == 32) {
        run_block<L, 5>(f);
    } else {
        run_block<L, 2>(f);
    }
}

constexpr bool fits_doubled(int32_t a) {
    return a >= -(int32_t{1} << 30) && a < (int32_t{1} << 30);
}

Frame strided_frame(const void *in, void *out, const peq_coef *coef, peq_state *state,
                    int32_t stride, int32_t count, uint32_t sample_bytes) {
    return Frame{in, out, static_cast<int32_t>(static_cast<uint32_t>(stride) * sample_bytes),
                 count - 5, coef, state};
}

Frame contiguous32_frame(const int32_t *in, int32_t *out, const peq_coef *coef, peq_state *state,
                         int32_t count) {
    const int32_t turns = (count - 1) / 2;
    const int32_t even = count % 2 == 0 ? 1 : 0;
    return Frame{in, out, 0, 2 * turns + even - 2, coef, state};
}

// The word-pair loops' frame: the pointers at the first sample (ascending)
// or just past it (descending), the stride word replaced by the flag for the
// sample that reaches a word boundary, and the count after it, minus 4.
Frame pairs_frame(const int16_t *in, int16_t *out, const peq_coef *coef, peq_state *state,
                  bool down, int32_t count) {
    // Ascending, the first word starts at the first sample; descending, it
    // ends with it.
    const bool at_boundary = (reinterpret_cast<uintptr_t>(in) & 2) == (down ? 2u : 0u);
    const int32_t single = at_boundary ? 0 : 1;
    return Frame{down ? in + 1 : in, down ? out + 1 : out, single, count - single - 4, coef,
                 state};
}

}  // namespace

void biquad_block16_armv6(const int16_t *in, int16_t *out, const peq_coef *coef, peq_state *state,
                          int32_t stride, int32_t count) {
    if (count <= 0) return;
    if (fits_doubled(coef->neg_a1) && fits_doubled(coef->neg_a2) &&
        ((state->y1 | state->y2) & 1) == 0) {
        // Word pairs need both pointers even and on the same side of a word
        // boundary.
        const uintptr_t apart =
            reinterpret_cast<uintptr_t>(in) ^ reinterpret_cast<uintptr_t>(out);
        if ((stride == 1 || stride == -1) && (apart & 3) == 0 &&
            (reinterpret_cast<uintptr_t>(in) & 1) == 0) {
            if (stride == 1) {
                run_scaled<Loop::pairs_up>(pairs_frame(in, out, coef, state, false, count));
            } else {
                run_scaled<Loop::pairs_down>(pairs_frame(in, out, coef, state, true, count));
            }
        } else {
            run_scaled<Loop::narrow_half>(
                strided_frame(in, out, coef, state, stride, count, sizeof(int16_t)));
        }
    } else {
        run_scaled<Loop::narrow>(
            strided_frame(in, out, coef, state, stride, count, sizeof(int16_t)));
    }
}

void biquad_block32_armv6(const int32_t *in, int32_t *out, const peq_coef *coef, peq_state *state,
                          int32_t stride, int32_t count) {
    if (count <= 0) return;
    if (stride == 1) {
        run_scaled<Loop::wide_up>(contiguous32_frame(in, out, coef, state, count));
    } else if (stride == -1) {
        run_scaled<Loop::wide_down>(contiguous32_frame(in, out, coef, state, count));
    } else {
        run_scaled<Loop::wide>(
            strided_frame(in, out, coef, state, stride, count, sizeof(int32_t)));
    }
}

}  // namespace peq::signal

#endif  // PEQ_ARMV6_KERNELS
