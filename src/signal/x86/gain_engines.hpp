// The gain stage's vector forms, one per instruction set (built with it in
// lanes_avx2.cpp and lanes_sse41.cpp). Each scales the whole vectors at the
// start of the frame and returns how many samples that was; the caller
// scales the rest.
#pragma once

#include <cstddef>
#include <cstdint>

namespace peq::signal::simd {

std::ptrdiff_t scale_avx2(const int16_t *in, int16_t *out, int16_t gain, std::ptrdiff_t total);
std::ptrdiff_t scale_avx2(const int32_t *in, int32_t *out, int16_t gain, std::ptrdiff_t total);
std::ptrdiff_t scale_sse41(const int16_t *in, int16_t *out, int16_t gain, std::ptrdiff_t total);
std::ptrdiff_t scale_sse41(const int32_t *in, int32_t *out, int16_t gain, std::ptrdiff_t total);

}  // namespace peq::signal::simd
