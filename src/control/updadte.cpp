// TODO: not built yet.
#include "peq/peq_internal.h"
extern "C" void updadte(peq_instance *, const peq_frame_params *) {}
