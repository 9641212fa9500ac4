// Zero-phase filtering's C reference: the loop of filter_loops.hpp over the
// C block kernels.
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "signal/biquad_block.hpp"
#include "signal/filter_loops.hpp"
#include "signal/reference_paths.hpp"

namespace peq::signal {

void zero_phase_reference(peq_instance *inst) {
    zero_phase_over(kReferenceKernels, inst);
}

}  // namespace peq::signal
