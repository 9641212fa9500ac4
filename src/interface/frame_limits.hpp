// The limits a frame must keep so that no stage reads or writes outside the
// instance block or the host's buffers.
#pragma once

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace peq::interface {

bool frame_within_limits(const peq_frame_params &p);

}  // namespace peq::interface
