// Two instances driven alike: `chosen` through the entry points, which run the
// paths chosen at load (PEQ_ISA), and `reference` through the same order of
// stages on the C reference paths. After every call both must hold the same
// status, output, report and instance; the first difference is a finding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace peq::fuzz {

// A host's descriptor and the block it hands over (the same storage for
// every input, filled afresh, which saves the page faults of a new one).
struct Host {
    peq_ppp_desc desc{};
    unsigned char *storage = nullptr;
    peq_instance *inst() const { return static_cast<peq_instance *>(desc.instance); }
};

class Pair {
  public:
    // Both blocks at `offset` bytes from a 64-byte boundary. A block that is
    // not aligned for a pointer must be refused with 51 and nothing written;
    // the pair then takes the next aligned offset.
    explicit Pair(size_t offset);
    Host chosen, reference;

    // peq_ppp_init again on both: a new stream.
    void reinit();
    // The two instances hold the same bytes (all but the pointers that name
    // each host's own descriptor and buffers).
    void expect_same(const char *after) const;
};

// The sample buffers of one frame for both hosts: the same samples at the
// same offsets, each of exactly the frame's size.
struct FrameBuffers {
    Guarded in[2], out[2];  // [0] chosen, [1] reference
    bool in_place = false;
    size_t bytes = 0;
    // Points the records at the buffers (both at in[] when in place).
    void attach(peq_frame_params &chosen, peq_frame_params &reference);
    // Where host i's frame is written.
    unsigned char *output(int i) const { return in_place ? in[i].data() : out[i].data(); }
    bool same_outputs() const;
};

// Samples for N x channel_count samples of the record's width: from the
// input, or long runs from a seed (full scale, quiet, the extremes, a
// constant). `offsets` picks where each buffer starts: 0, 2 or 4 bytes past
// a boundary for 16-bit samples, 0 or 4 for 32-bit ones.
void fill_buffers(Input &in, const peq_frame_params &p, bool in_place, FrameBuffers &buffers);

// Draws the fields a frame changes from the record before it; `raw` lets
// any value through, to reach the entry point's refusals.
void draw_format(Input &in, peq_frame_params &p, bool raw);
void draw_routing(Input &in, peq_frame_params &p);
void draw_bands(Input &in, peq_frame_params &p, bool raw);
void draw_levels(Input &in, peq_frame_params &p, bool raw);

// Bytes of one sample of the record's width.
inline size_t sample_bytes(const peq_frame_params &p) {
    return p.bits_per_sample == 16 ? 2 : 4;
}

}  // namespace peq::fuzz
