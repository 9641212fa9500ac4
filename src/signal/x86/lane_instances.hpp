// The engine's instances (lane_engine.hpp) and which of them a plan runs:
// the slots per chain position K, the stages S and the row format as
// compile-time constants, and whether any lane passes its input on or every
// output can stay at half its value. Included only by the per-ISA files,
// after their policy; internal linkage like the engine.
#pragma once

#include "signal/x86/lane_engine.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "signal/x86/lane_plan.hpp"

namespace peq::signal::simd {
namespace {

template <class A, int K, int S, typename Row, bool Narrow, bool Pass, bool Half = false>
void run_lanes(PassLanes &plan, const RowBlock &block) {
    Lanes<A, K, S, Row, Narrow, Pass, Half>(plan, block).run();
}

template <class A, int K, int S, typename Row, bool Narrow>
void run_lanes_or_half(PassLanes &plan, const RowBlock &block) {
    if (plan.half) return run_lanes<A, K, S, Row, Narrow, false, true>(plan, block);
    run_lanes<A, K, S, Row, Narrow, false>(plan, block);
}

// Picks the instantiation for a plan: K and S as compile-time constants, the
// row format, and whether any lane passes its input on.
template <class A, int K, int S>
void run_with_rows(PassLanes &plan, const RowBlock &block) {
    if constexpr (K == A::W) {
        // Lanes that only pass samples on are identity sections for 16-bit
        // samples, and need a select for 32-bit samples.
        const bool pass = plan.any_pass;
        switch (block.kind) {
            case RowKind::frame16:
                return run_lanes_or_half<A, K, S, int16_t, true>(plan, block);
            case RowKind::frame32:
                return pass ? run_lanes<A, K, S, int32_t, false, true>(plan, block)
                            : run_lanes_or_half<A, K, S, int32_t, false>(plan, block);
            case RowKind::tile32:
                if (plan.narrow) return run_lanes_or_half<A, K, S, int32_t, true>(plan, block);
                return pass ? run_lanes<A, K, S, int32_t, false, true>(plan, block)
                            : run_lanes_or_half<A, K, S, int32_t, false>(plan, block);
        }
    } else {
        // In a wavefront lanes between a channel's last band and the tail
        // hand samples on: by an identity section for 16-bit samples, by a
        // select for 32-bit samples (not needed where every position before
        // the tail is a section, as with ten bands on one or two channels).
        if (plan.narrow) return run_lanes_or_half<A, K, S, int32_t, true>(plan, block);
        return plan.any_pass ? run_lanes<A, K, S, int32_t, false, true>(plan, block)
                             : run_lanes<A, K, S, int32_t, false, false>(plan, block);
    }
}

// The most stages a plan of K slots asks for: A::kMaxStages with channels
// across lanes; in a wavefront the chain of at most PEQ_MAX_BANDS positions
// (and at least W / K) over K lanes per position, so that no instance is
// built that no plan runs (one stage or two for mono with eight lanes).
template <class A, int K>
constexpr int most_stages() {
    if constexpr (K == A::W) {
        return A::kMaxStages;
    } else {
        constexpr int deepest = PEQ_MAX_BANDS > A::W / K ? PEQ_MAX_BANDS : A::W / K;
        constexpr int stages = (K * deepest + A::W - 1) / A::W;
        return stages < A::kMaxStages ? stages : A::kMaxStages;
    }
}

// The instance of the plan's stage count, S counting up from 1.
template <class A, int K, int S = 1>
void run_with_stages(PassLanes &plan, const RowBlock &block) {
    if constexpr (S < most_stages<A, K>()) {
        if (plan.stages > S) return run_with_stages<A, K, S + 1>(plan, block);
    }
    run_with_rows<A, K, S>(plan, block);
}

template <class A>
void run_pass(PassLanes &plan, const RowBlock &block) {
    switch (plan.k) {
        case 1:
            if constexpr (A::W > 1) return run_with_stages<A, 1>(plan, block);
            break;
        case 2:
            if constexpr (A::W > 2) return run_with_stages<A, 2>(plan, block);
            break;
        case 4:
            if constexpr (A::W > 4) return run_with_stages<A, 4>(plan, block);
            break;
        default:
            break;
    }
    run_with_stages<A, A::W>(plan, block);
}

}  // namespace
}  // namespace peq::signal::simd
