// The frame driver: the stages of one frame in their fixed order
// (frame_driver.hpp), on the paths chosen at load.
#include "interface/frame_driver.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

extern "C" int32_t parametric_eq(peq_instance *inst, const peq_frame_params *params,
                                 peq_frame_info *info) {
    return peq::interface::run_frame<peq::interface::ChosenPaths>(inst, params, info);
}
