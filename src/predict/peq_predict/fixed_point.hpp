// Fixed-point vocabulary of the signal path.
//
// Every operation here is defined behaviour in C++: sums wrap through
// unsigned 32-bit arithmetic, products are exact in 64 bits, and right shifts
// of negative values are arithmetic (floor). The names say width, rounding
// and overflow, so the kernels read like the arithmetic they implement.
#pragma once

#include <cstdint>

namespace peq::fx {

// hi(u, v) = floor((u * v + 2^31) / 2^32): the exact product rounded to its
// upper 32 bits, halves upward. |u * v| <= 2^62, so adding 2^31 cannot
// overflow the 64-bit intermediate.
constexpr int32_t mul_hi32_round(int32_t u, int32_t v) {
    const int64_t p = static_cast<int64_t>(u) * static_cast<int64_t>(v);
    return static_cast<int32_t>((p + (int64_t{1} << 31)) >> 32);
}

// Two's-complement sum modulo 2^32.
constexpr int32_t add_wrap32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// 32-bit left shift: bits moved out of the word are lost.
constexpr int32_t shl_wrap32(int32_t a, int shift) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) << shift);
}

// Clamp to the signed 31-bit range -2^30 .. 2^30 - 1.
constexpr int32_t sat_q30(int32_t a) {
    constexpr int32_t lo = -(int32_t{1} << 30);
    constexpr int32_t hi = (int32_t{1} << 30) - 1;
    return a < lo ? lo : (a > hi ? hi : a);
}

// Arithmetic right shift (floor division by 2^shift).
constexpr int32_t asr32(int32_t a, int shift) {
    return a >> shift;
}
constexpr int64_t asr64(int64_t a, int shift) {
    return a >> shift;
}

// Low 32 bits of a 64-bit value, read as signed.
constexpr int32_t low32(int64_t a) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(a)));
}

// Low 16 bits of a 32-bit value, read as signed.
constexpr int16_t low16(int32_t a) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(a)));
}

// Exact product of two 16-bit values; it always fits in 32 bits.
constexpr int32_t mul16(int16_t a, int16_t b) {
    return static_cast<int32_t>(a) * static_cast<int32_t>(b);
}

// Exact product of two 32-bit values in 64 bits.
constexpr int64_t mul_wide(int32_t a, int32_t b) {
    return static_cast<int64_t>(a) * static_cast<int64_t>(b);
}

static_assert(mul_hi32_round(INT32_MIN, INT32_MIN) == (int32_t{1} << 30));
static_assert(mul_hi32_round(1 << 29, 3) == 0 && mul_hi32_round(1 << 29, 4) == 1);
static_assert(mul_hi32_round(1 << 29, -4) == 0 && mul_hi32_round(1 << 29, -5) == -1);
static_assert(add_wrap32(INT32_MAX, 1) == INT32_MIN);
static_assert(shl_wrap32(1 << 29, 2) == INT32_MIN);
static_assert(sat_q30(INT32_MIN) == -(1 << 30) && sat_q30(INT32_MAX) == (1 << 30) - 1);
static_assert(asr32(-1, 15) == -1 && asr32(-5, 1) == -3);
static_assert(low16(32768) == -32768 && low32(int64_t{1} << 32) == 0);
static_assert(mul16(INT16_MIN, INT16_MIN) == (1 << 30) && mul16(-1, 32767) == -32767);
static_assert(mul_wide(INT32_MIN, INT32_MIN) == (int64_t{1} << 62));

}  // namespace peq::fx
