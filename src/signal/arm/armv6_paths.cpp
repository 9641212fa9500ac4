// The ARMv6 path set: the filter stages' loops (filter_loops.hpp) over the
// ARMv6 block kernels (16-bit interleaved frames through stride-1 tiles),
// and the ARMv6 gain stage. A build for ARMv6 or later in ARM state runs on
// every core it is built for, so the set always runs where it is built. The
// window split is the reference's.
#include "signal/arm/armv6_paths.hpp"

#if PEQ_ARMV6_KERNELS

#include "signal/arm/cascade_tile_armv6.hpp"
#include "signal/arm/gain_stage_armv6.hpp"
#include "signal/filter_loops.hpp"

namespace peq::signal::armv6 {
namespace {

constexpr BlockKernels kKernels{biquad_block16_armv6, biquad_block32_armv6};

bool runs_where_built() {
    return true;
}

bool zero_phase(peq_instance *inst) {
    zero_phase_over(kKernels, inst);
    return true;
}

// 16-bit interleaved frames through stride-1 tiles where they fit.
bool cascade(peq_instance *inst) {
    if (tiles_take(inst->ctrl)) {
        cascade_tiled_armv6(inst);
        return true;
    }
    cascade_over(kKernels, inst);
    return true;
}

}  // namespace

const PathSet kArmv6Paths{"armv6", runs_where_built, gain_stage_armv6,
                          nullptr, zero_phase,       cascade};

}  // namespace peq::signal::armv6

#endif  // PEQ_ARMV6_KERNELS
