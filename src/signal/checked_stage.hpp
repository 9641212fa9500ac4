// Check mode (PEQ_CHECK_ASM): the one wrapper through which the dispatch
// runs every optimised stage form of every architecture.
//
// The form runs on the instance and the frame exactly as in a production
// build; the reference then runs on copies of the instance and of the frame
// taken before, and every byte of the instance and of the frame must agree.
// A form that declines a case must have changed nothing; the reference then
// runs on the instance itself. Any difference stops the program with a
// message naming the path set and the stage.
#pragma once

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "signal/path_set.hpp"

namespace peq::signal {

// Returns whether the form took the case.
bool run_checked(const char *path, const char *stage, StageForm form,
                 void (*reference)(peq_instance *), peq_instance *inst);

}  // namespace peq::signal
