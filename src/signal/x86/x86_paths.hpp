// The x86-64 path sets the dispatch chooses from (dispatch.cpp).
#pragma once

#include "signal/path_set.hpp"

namespace peq::signal::simd {

extern const PathSet kAvx512Paths;
extern const PathSet kAvx2Paths;
extern const PathSet kSse41Paths;

}  // namespace peq::signal::simd
