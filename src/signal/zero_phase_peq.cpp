// TODO: not built yet.
#include "peq/peq_internal.h"
extern "C" void zero_phase_peq(peq_instance *) {}
