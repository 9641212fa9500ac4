// The zero-phase window split's vector form (window_avx2.cpp), on one run of
// samples: flat index i of `count` belongs to row i / channels, whose window
// pair weights it. For i from 0 on: first[i] = history[i] weighted by the
// rise, second[i] = out[i] weighted by the fall, then history[i] = out[i].
// Splits the run's whole vectors and returns how many samples that was (0
// for a channel count other than 1, 2, 4 or 8); the caller splits the rest.
#pragma once

#include <cstddef>
#include <cstdint>

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace peq::signal::simd {

template <typename Sample>
struct SplitRun {
    Sample *first;
    Sample *second;
    Sample *history;
    const Sample *out;
    const peq_window_pair *window;
    std::ptrdiff_t count;
    int32_t channels;
};

std::ptrdiff_t split_avx2(const SplitRun<int16_t> &run);
std::ptrdiff_t split_avx2(const SplitRun<int32_t> &run);

}  // namespace peq::signal::simd
