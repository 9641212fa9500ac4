// The ARMv6 gain stage: the reference's bits (volume_scale_reference), the
// whole words of the frame through the loops of gain_stage_armv6.S. A stage
// form (path_set.hpp), where the build has the ARMv6 kernels.
#pragma once

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "signal/arm/armv6_target.h"

namespace peq::signal {

// Declines (changing nothing) an empty frame, a frame whose input and
// output sit at different positions in a word, and a 32-bit frame whose
// gain word is outside -1024 .. 2047. in_buf may equal out_buf.
bool gain_stage_armv6(peq_instance *inst);

}  // namespace peq::signal
