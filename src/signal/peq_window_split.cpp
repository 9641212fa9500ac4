// TODO: not built yet.
#include "peq/peq_internal.h"
#include "signal/zero_phase.hpp"
void peq::signal::peq_window_split(peq_instance *) {}
