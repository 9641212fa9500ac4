// The gain stage over an instruction-set policy `A` (the engines' policies in
// lanes_avx512.cpp, lanes_avx2.cpp and lanes_sse41.cpp), included only by
// those files. It works on whole vectors as they lie in memory (load_raw),
// whatever the policy's lanes are, so a vector holds sizeof(V) bytes of
// samples.
//
// Per sample this is the reference's arithmetic: the exact product of the
// sample and the gain word, floored by an arithmetic shift by 11, kept in the
// sample width, which is bits 11 and up of the product.
// - 16-bit: x g = hi 2^16 + lo (the high and low halves of the exact 32-bit
//   product, two multiplies), and bits 11 .. 26 of it are lo >> 11 (logical)
//   joined with hi << 5.
// - 32-bit: one multiply gives the exact 64-bit products of the even lanes,
//   one more those of the odd lanes; bits 11 .. 42 are the even product moved
//   down by 11 (its lower half) and the odd product moved up by 21 (its upper
//   half). Arithmetic or logical shifts give the same 32 bits there.
// Each vector is loaded before its outputs are stored, so in may equal out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace peq::signal::simd {
namespace {

// Returns how many samples it scaled: the whole vectors of the frame.
template <class A>
std::ptrdiff_t scale_lanes(const int16_t *in, int16_t *out, int16_t gain, std::ptrdiff_t total) {
    constexpr std::ptrdiff_t n = sizeof(typename A::V) / sizeof(int16_t);
    const typename A::V g = A::set1_16(gain);
    std::ptrdiff_t k = 0;
    for (; k + n <= total; k += n) {
        const typename A::V x = A::load_raw(in + k);
        const auto lo = A::template srl16<11>(A::mullo16(x, g));
        const auto hi = A::template sll16<5>(A::mulhi16(x, g));
        A::store_raw(out + k, A::or_(lo, hi));
    }
    return k;
}

template <class A>
std::ptrdiff_t scale_lanes(const int32_t *in, int32_t *out, int16_t gain, std::ptrdiff_t total) {
    constexpr std::ptrdiff_t n = sizeof(typename A::V) / sizeof(int32_t);
    // The gain word in the lower half of every 64-bit lane.
    const typename A::V g = A::set1(gain);
    std::ptrdiff_t k = 0;
    for (; k + n <= total; k += n) {
        const typename A::V x = A::load_raw(in + k);
        const auto even = A::template srl64<11>(A::mul(x, g));
        const auto odd = A::template sll64<21>(A::mul(A::template srl64<32>(x), g));
        A::store_raw(out + k, A::blend_odd(even, odd));
    }
    return k;
}

}  // namespace
}  // namespace peq::signal::simd
