// What an optimised path offers the dispatch (dispatch.cpp): a faster form
// of each signal stage it has one for, giving the reference's bits.
//
// A stage form runs the whole stage on the instance and returns true, or,
// for a case it does not take (a frame too short for its engine, a layout
// its vectors do not fit), returns false having changed nothing; the
// dispatch then runs the reference. A form never calls the reference
// itself.
#pragma once

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace peq::signal {

using StageForm = bool (*)(peq_instance *inst);

struct PathSet {
    const char *name;     // as PEQ_ISA names it
    bool (*runs_here)();  // whether this CPU (and its operating system) runs it
    // nullptr: the reference serves that stage.
    StageForm volume_scale;
    StageForm window_split;
    StageForm zero_phase;
    StageForm cascade;
};

}  // namespace peq::signal
