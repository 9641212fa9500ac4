// TODO: not built yet.
#include "peq/peq_internal.h"
#include "signal/gain_stage.hpp"
void peq::signal::peq_volume_scale(peq_instance *) {}
