// The master gain stage: moves the frame from in_buf to out_buf, scaled.
#pragma once

#include "peq/peq_internal.h"

namespace peq::signal {

void peq_volume_scale(peq_instance *inst);

}  // namespace peq::signal
