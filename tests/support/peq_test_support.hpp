// Test helpers: an instance living in a host-style block, and frame records
// filled with sensible defaults.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace peq::test {

// An initialised instance in a block allocated as a host would.
struct Instance {
    peq_ppp_desc desc{};
    std::unique_ptr<unsigned char[]> block;

    Instance() {
        peq_query_ppp_mem(&desc);
        block.reset(new unsigned char[static_cast<size_t>(desc.block_size)]);
        std::memset(block.get(), 0xA5, static_cast<size_t>(desc.block_size));
        desc.block_base = block.get();
        peq_ppp_init(&desc);
    }
    peq_instance *get() { return static_cast<peq_instance *>(desc.instance); }
    peq_instance *operator->() { return get(); }
    peq_ctrl &ctrl() { return get()->ctrl; }
};

// A parameter record for a custom frame: one group, no bands, 48 kHz,
// channels enabled, master gain parameter 0.
inline peq_frame_params make_params(const void *in, void *out, int32_t frame_len,
                                    int32_t channel_count, int32_t bits = 16) {
    peq_frame_params p;
    std::memset(&p, 0, sizeof p);
    p.in_buf = in;
    p.out_buf = out;
    p.frame_len = frame_len;
    p.bits_per_sample = bits;
    p.sample_rate = 48000;
    p.channel_count = channel_count;
    p.channel_mask = 0xFF;
    p.max_updates = 4;
    return p;
}

inline peq_band band(int32_t fc, int32_t gain, int32_t q, int32_t type) {
    return peq_band{fc, gain, q, type};
}

inline bool same_band(const peq_band &a, const peq_band &b) {
    return a.fc == b.fc && a.gain == b.gain && a.q == b.q && a.type == b.type;
}

inline bool same_coef(const peq_coef &a, const peq_coef &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace peq::test
