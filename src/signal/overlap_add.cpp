// The zero-phase overlap-add: the output is the filtered first half of this
// block plus the filtered second half of the previous one, and the second half
// of this block becomes the new overlap. The block's second half begins
// count x stride samples after its first half. The sum wraps in the sample
// width, without saturation.
#include <cstddef>

#include "common/fixed_point.hpp"
#include "peq/peq_internal.h"

namespace {

int16_t wrap_sum(int16_t a, int16_t b) {
    return peq::fx::low16(static_cast<int32_t>(a) + static_cast<int32_t>(b));
}

int32_t wrap_sum(int32_t a, int32_t b) {
    return peq::fx::add_wrap32(a, b);
}

// A count of zero or less does nothing.
template <typename Sample>
void add_halves(Sample *work, Sample *overlap, Sample *out, int32_t stride, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) * stride;
        const std::ptrdiff_t tail = (static_cast<std::ptrdiff_t>(count) + i) * stride;
        out[at] = wrap_sum(work[at], overlap[at]);
        overlap[at] = work[tail];
    }
}

}  // namespace

extern "C" void overlap_add(int16_t *work, int16_t *overlap, int16_t *out, int32_t stride,
                            int32_t count) {
    add_halves(work, overlap, out, stride, count);
}

extern "C" void overlap_add2(int32_t *work, int32_t *overlap, int32_t *out, int32_t stride,
                             int32_t count) {
    add_halves(work, overlap, out, stride, count);
}
