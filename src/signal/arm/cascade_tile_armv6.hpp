// The ARMv6 real-time cascade of 16-bit interleaved frames through
// stride-1 tiles, so that every band runs the word-pair loop instead of the
// strided one (biquad_block_armv6.cpp), where the build has the ARMv6
// kernels.
#pragma once

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "signal/arm/armv6_target.h"

namespace peq::signal {

// Whether the tiles take the frame: 16-bit, interleaved, an even number of
// channels (every row then starts at a word boundary when the frame does)
// and a word-aligned output buffer.
bool tiles_take(const peq_ctrl &c);

// The cascade of such a frame, with the reference's bits and states.
void cascade_tiled_armv6(peq_instance *inst);

}  // namespace peq::signal
