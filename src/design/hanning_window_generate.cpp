// TODO: not built yet.
#include "peq/peq_internal.h"
extern "C" void hanning_window_generate(peq_instance *) {}
