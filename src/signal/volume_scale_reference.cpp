// The master gain stage: moves the whole frame from in_buf to out_buf, every
// sample scaled by a Q11 gain from the table, whatever channel_mask says.
//
// The gain is entry 40 + master_gain_db / 5 (truncating division) of the
// table the control word gain_table points to; the intake clamps
// master_gain_db to -200 .. -50, so the stage only attenuates (gain at most
// 1152 < 2048). Products are exact (16 x 16 in 32 bits, 32 x 16 in 64 bits)
// and floored by an arithmetic shift by 11; with such gains the result never
// exceeds the input in magnitude, so storing it in the sample width never
// wraps. in_buf may equal out_buf: each sample is read before its own output
// is written.
#include <cstddef>

#include "peq_predict/fixed_point.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "signal/gain_stage.hpp"
#include "signal/reference_paths.hpp"

namespace peq::signal {
namespace {

template <typename Sample>
void scale_frame(const Sample *in, Sample *out, int16_t gain, std::ptrdiff_t total) {
    if (total % 4 == 0 && total >= 8) {
        // The host's frames: four samples per turn.
        for (std::ptrdiff_t k = 0; k < total; k += 4) {
            const Sample a = in[k], b = in[k + 1], c = in[k + 2], d = in[k + 3];
            out[k] = gain_scaled(a, gain);
            out[k + 1] = gain_scaled(b, gain);
            out[k + 2] = gain_scaled(c, gain);
            out[k + 3] = gain_scaled(d, gain);
        }
    } else {
        // Any other positive total is scaled sample by sample with the same
        // arithmetic, instead of the four-per-turn loop running past the
        // frame; a total of zero or less writes nothing.
        for (std::ptrdiff_t k = 0; k < total; ++k) out[k] = gain_scaled(in[k], gain);
    }
}

}  // namespace

void volume_scale_reference(peq_instance *inst) {
    const peq_ctrl &c = inst->ctrl;
    const int16_t gain = frame_gain(c);
    const std::ptrdiff_t total = frame_samples(c);
    if (c.bits_per_sample == 16) {
        scale_frame(static_cast<const int16_t *>(c.in_buf), static_cast<int16_t *>(c.out_buf), gain,
                    total);
    } else {
        scale_frame(static_cast<const int32_t *>(c.in_buf), static_cast<int32_t *>(c.out_buf), gain,
                    total);
    }
}

}  // namespace peq::signal
