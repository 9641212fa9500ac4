// The zero-phase overlap-add: the output is the filtered first half of this
// block plus the filtered second half of the previous one, and the second half
// of this block becomes the new overlap. The block's second half begins
// count x stride samples after its first half. The sum wraps in the sample
// width, without saturation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "peq_predict/fixed_point.hpp"

namespace peq::signal {

inline int16_t overlap_sum(int16_t a, int16_t b) {
    return fx::low16(static_cast<int32_t>(a) + static_cast<int32_t>(b));
}
inline int32_t overlap_sum(int32_t a, int32_t b) {
    return fx::add_wrap32(a, b);
}

// A count of zero or less does nothing.
template <typename Sample>
void add_halves(const Sample *work, Sample *overlap, Sample *out, int32_t stride, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) * stride;
        const std::ptrdiff_t tail = (static_cast<std::ptrdiff_t>(count) + i) * stride;
        out[at] = overlap_sum(work[at], overlap[at]);
        overlap[at] = work[tail];
    }
}

}  // namespace peq::signal
