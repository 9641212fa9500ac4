// The zero-phase window split: builds the windowed block from the previous
// and the current frame and keeps the current frame as the new history.
#pragma once

#include "peq/peq_internal.h"

namespace peq::signal {

void peq_window_split(peq_instance *inst);

}  // namespace peq::signal
