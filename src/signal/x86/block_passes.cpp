// A group's passes over one block of rows (block_passes.hpp).
#include "signal/x86/block_passes.hpp"

#include "signal/x86/planner.hpp"

namespace peq::signal::simd {

int32_t chunk_rows(int32_t left, bool in_place) {
    if (in_place) return left;
    if (left <= kChunkRows) return left;
    if (left - kChunkRows < kMinRows) return left - kMinRows;
    return kChunkRows;
}

void run_every_band(const Engine &e, const Group &g, const RowBlock &block, bool narrow,
                    StateArray &states) {
    int32_t done[kMaxLanes] = {};
    PassLanes plan;
    while (plan_pass(g, done, e.shape, PEQ_MAX_BANDS, narrow, states, plan)) {
        e.run_pass(plan, block);
        finish_pass(g, done, e.shape.lanes, plan, states);
    }
}

void run_band(const Engine &e, const Group &g, const RowBlock &block, int32_t band, bool narrow,
              StateArray &states) {
    int32_t done[kMaxLanes];
    for (int32_t &d : done) d = band;
    PassLanes plan;
    if (plan_pass(g, done, e.shape, 1, narrow, states, plan)) {
        e.run_pass(plan, block);
        finish_pass(g, done, e.shape.lanes, plan, states);
    }
}

}  // namespace peq::signal::simd
