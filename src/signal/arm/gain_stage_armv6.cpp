// The ARMv6 gain stage (gain_stage_armv6.hpp): the loops of
// gain_stage_armv6.S take sixteen 16-bit or eight 32-bit samples per turn
// from the first word boundary on; the samples before it and after the last
// whole turn go through the reference's per-sample arithmetic
// (gain_stage.hpp). Why the loops give the reference's bits is told there.
#include "signal/arm/gain_stage_armv6.hpp"

#if PEQ_ARMV6_KERNELS

#include <cstddef>
#include <cstdint>

#include "signal/gain_stage.hpp"

extern "C" {
void peq_gain16_armv6(const int16_t *in, int16_t *out, int32_t turns, int32_t gain_x32);
void peq_gain32_armv6(const int32_t *in, int32_t *out, int32_t turns, uint32_t gain_word);
void peq_gain32_armv6_big(const int32_t *in, int32_t *out, int32_t turns, uint32_t gain_word);
}

namespace peq::signal {
namespace {

template <typename Sample>
void scale_samples(const Sample *in, Sample *out, int16_t gain, std::ptrdiff_t count) {
    for (std::ptrdiff_t k = 0; k < count; ++k) out[k] = gain_scaled(in[k], gain);
}

void scale16(const int16_t *in, int16_t *out, int16_t gain, std::ptrdiff_t total) {
    // One sample first when both start in the middle of a word.
    const std::ptrdiff_t head = (reinterpret_cast<uintptr_t>(in) & 2) != 0 ? 1 : 0;
    scale_samples(in, out, gain, head);
    const std::ptrdiff_t turns = (total - head) / 16;
    if (turns > 0)
        peq_gain16_armv6(in + head, out + head, static_cast<int32_t>(turns), int32_t{gain} * 32);
    const std::ptrdiff_t done = head + 16 * turns;
    scale_samples(in + done, out + done, gain, total - done);
}

void scale32(const int32_t *in, int32_t *out, int16_t gain, std::ptrdiff_t total) {
    const std::ptrdiff_t turns = total / 8;
    if (turns > 0) {
        const uint32_t word = static_cast<uint32_t>(gain) << 21;
        (gain >= 1024 ? peq_gain32_armv6_big : peq_gain32_armv6)(in, out,
                                                                 static_cast<int32_t>(turns), word);
    }
    scale_samples(in + 8 * turns, out + 8 * turns, gain, total - 8 * turns);
}

}  // namespace

bool gain_stage_armv6(peq_instance *inst) {
    const peq_ctrl &c = inst->ctrl;
    const std::ptrdiff_t total = frame_samples(c);
    if (total <= 0) return false;  // no samples, and perhaps no buffers
    const bool narrow = c.bits_per_sample == 16;
    const uintptr_t in = reinterpret_cast<uintptr_t>(c.in_buf),
                    out = reinterpret_cast<uintptr_t>(c.out_buf);
    if (((in ^ out) & 3) != 0) return false;
    const int16_t gain = frame_gain(c);
    if (narrow) {
        if ((in & 1) != 0) return false;
        scale16(static_cast<const int16_t *>(c.in_buf), static_cast<int16_t *>(c.out_buf), gain,
                total);
    } else {
        if ((in & 3) != 0 || gain < -1024 || gain >= 2048) return false;
        scale32(static_cast<const int32_t *>(c.in_buf), static_cast<int32_t *>(c.out_buf), gain,
                total);
    }
    return true;
}

}  // namespace peq::signal

#endif  // PEQ_ARMV6_KERNELS
