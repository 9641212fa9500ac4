// TODO: not built yet.
#include "peq/peq_internal.h"
extern "C" void peq_biquad(peq_instance *) {}
