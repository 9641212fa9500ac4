// A stream of frames through the pair, as a careless or hostile host would
// send it: each frame changes some fields of the record before it (so that
// steady, filtered frames follow the sweeps' bypass frames), sometimes to any
// value at all; buffers of exactly the frame's size at odd offsets, or none;
// a missing record; re-initialisation at any point.
#include "fuzz_parts.hpp"

#include <cstddef>
#include <cstring>
#include <vector>

#include "frame_pair.hpp"
#include "interface/frame_driver.hpp"

namespace peq::fuzz {
namespace {

// Samples a stream may move through both paths, so that an input runs in
// well under a second with the sanitizers.
constexpr int64_t kSampleBudget = int64_t{1} << 16;
constexpr size_t kTail = offsetof(peq_instance, state32);
constexpr int64_t kMaxFrameSamples = int64_t{PEQ_MAX_CHANNELS} * 6000;

struct Refusal {
    bool no_buffers = false, no_params = false, no_info = false, no_instance = false;
};

Refusal draw_refusal(Input &in) {
    const uint8_t r = in.byte();
    Refusal f;
    f.no_buffers = r < 6;
    f.no_params = r == 6;
    f.no_info = r == 7;
    f.no_instance = r == 8;
    return f;
}

// One frame on both hosts; false once the input or the budget is spent.
bool next_frame(Input &in, Pair &pair, peq_frame_params &p, int64_t &budget) {
    if (in.empty()) return false;
    const uint8_t changes = in.byte();
    const bool raw = (changes & 0x80) != 0 && in.chance(64);
    if ((changes & 0x0f) == 0x0f) pair.reinit();
    if (changes & 0x01) p.zero_phase = raw ? in.any() : in.range(0, 2);
    if (changes & 0x02) draw_format(in, p, raw);
    if (changes & 0x04) draw_routing(in, p);
    if (changes & 0x08) draw_bands(in, p, raw);
    if (changes & 0x10) draw_levels(in, p, raw);
    const bool in_place = (changes & 0x20) != 0;
    const Refusal refusal = (changes & 0x40) ? draw_refusal(in) : Refusal{};

    const int64_t samples = int64_t{p.frame_len} * p.channel_count;
    const bool buffers = samples > 0 && samples <= kMaxFrameSamples && !refusal.no_buffers;
    if (buffers && (budget -= samples) < 0) return false;
    FrameBuffers b;
    peq_frame_params pc = p, pr = p;
    if (buffers) {
        fill_buffers(in, p, in_place, b);
        b.attach(pc, pr);
    } else {
        pc.in_buf = pr.in_buf = nullptr;
        pc.out_buf = pr.out_buf = nullptr;
    }

    // A refused frame changes nothing. Whatever stage ran would leave its
    // mark in the control block at least, so the records from the histories
    // on are compared (a copy of the whole block would cost more than the
    // frames).
    static unsigned char before[sizeof(peq_instance) - kTail];
    std::memcpy(before, reinterpret_cast<const unsigned char *>(pair.chosen.inst()) + kTail,
                sizeof before);
    const std::vector<unsigned char> out_before(b.output(0), b.output(0) + b.bytes);
    peq_frame_info info[2];
    std::memset(info, 0x5A, sizeof info);
    peq_ppp_desc no_instance = pair.chosen.desc;
    no_instance.instance = nullptr;
    peq_ppp_desc *desc = refusal.no_instance ? &no_instance : &pair.chosen.desc;
    const int32_t status = peq_ppp_frame(desc, refusal.no_params ? nullptr : &pc,
                                         refusal.no_info ? nullptr : &info[0]);
    if (refusal.no_instance) {
        no_instance = pair.reference.desc;
        no_instance.instance = nullptr;
        desc = &no_instance;
    } else {
        desc = &pair.reference.desc;
    }
    const int32_t ref_status = interface::checked_frame<interface::ReferencePaths>(
        desc, refusal.no_params ? nullptr : &pr, refusal.no_info ? nullptr : &info[1]);

    require(status == ref_status, "the status differs from the reference's");
    require(status == PEQ_OK || status == PEQ_ERR_BAD_FRAME, "a frame returned neither 0 nor 52");
    if (status == PEQ_OK) {
        require(refusal.no_info || info[0].info_tag == PEQ_INFO_TAG, "the report's tag is not 109");
    } else {
        // A refused frame changes nothing: instance, output and report.
        require(
            std::memcmp(before, reinterpret_cast<const unsigned char *>(pair.chosen.inst()) + kTail,
                        sizeof before) == 0,
            "a refused frame changed the instance");
        require(b.bytes == 0 || std::memcmp(out_before.data(), b.output(0), b.bytes) == 0,
                "a refused frame wrote the output");
        peq_frame_info untouched;
        std::memset(&untouched, 0x5A, sizeof untouched);
        require(std::memcmp(&info[0], &untouched, sizeof untouched) == 0,
                "a refused frame wrote the report");
    }
    require(b.bytes == 0 || b.same_outputs(), "the output differs from the reference's");
    require(std::memcmp(&info[0], &info[1], sizeof info[0]) == 0,
            "the report differs from the reference's");
    pair.expect_same("a frame");
    return true;
}

}  // namespace

void run_stream(Input &in) {
    // The entry points' refusals without a descriptor, and the version text.
    require(
        peq_query_ppp_mem(nullptr) == PEQ_ERR_BAD_MEM && peq_ppp_init(nullptr) == PEQ_ERR_BAD_MEM,
        "an entry point took a missing descriptor");
    require(std::strlen(PEQPPPVersionInfo()) == 52, "the version text is not 52 characters");
    Pair pair(in.byte());
    peq_frame_params p;
    std::memset(&p, 0, sizeof p);
    // The first frame draws every field.
    draw_format(in, p, false);
    draw_routing(in, p);
    draw_bands(in, p, false);
    draw_levels(in, p, false);
    int64_t budget = kSampleBudget;
    for (int frame = 0; frame < 200 && next_frame(in, pair, p, budget); ++frame) {
    }
}

}  // namespace peq::fuzz
