// TODO: not built yet.
#include "peq/peq_internal.h"
extern "C" void reset(peq_instance *inst) { inst->ctrl.gain_table = CONVERTDB2DCTABLE; }
