// The gain stage on x86-64: the engine's whole vectors from the start of the
// frame, the reference's per-sample arithmetic (gain_stage.hpp) for the last
// few samples. in_buf may equal out_buf.
#include <cstddef>
#include <cstdint>

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "signal/gain_stage.hpp"
#include "signal/x86/engines.hpp"
#include "signal/x86/frame_paths.hpp"

namespace peq::signal::simd {
namespace {

std::ptrdiff_t scale_vectors(const Engine &e, const int16_t *in, int16_t *out, int16_t gain,
                             std::ptrdiff_t total) {
    return e.scale16(in, out, gain, total);
}
std::ptrdiff_t scale_vectors(const Engine &e, const int32_t *in, int32_t *out, int16_t gain,
                             std::ptrdiff_t total) {
    return e.scale32(in, out, gain, total);
}

template <typename Sample>
void scale_run(const Engine &e, const Sample *in, Sample *out, int16_t gain, std::ptrdiff_t total) {
    const std::ptrdiff_t done = scale_vectors(e, in, out, gain, total);
    for (std::ptrdiff_t k = done; k < total; ++k) out[k] = gain_scaled(in[k], gain);
}

template <typename Sample>
void scale_frame(const Engine &e, const peq_ctrl &c, std::ptrdiff_t total) {
    const auto *in = static_cast<const Sample *>(c.in_buf);
    auto *out = static_cast<Sample *>(c.out_buf);
    scale_run(e, in, out, frame_gain(c), total);
}

}  // namespace

bool gain_path(const Engine &e, peq_instance *inst) {
    const peq_ctrl &c = inst->ctrl;
    const std::ptrdiff_t total = frame_samples(c);
    // No samples, and perhaps no buffers.
    if (total <= 0) return false;
    if (c.bits_per_sample == 16) {
        scale_frame<int16_t>(e, c, total);
    } else {
        scale_frame<int32_t>(e, c, total);
    }
    return true;
}

}  // namespace peq::signal::simd
