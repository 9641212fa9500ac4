// Coefficient records with known responses, and an instance set up by hand
// for driving one signal stage at a time.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "peq_test_support.hpp"

namespace peq::test {

// +6 dB peak and +6 dB low shelf as the band design produces them
// (neg_a1, b0, b2, scale, neg_a2, b1).
inline constexpr peq_coef kPeak6dB{973768466, 582439370, 399731705, 4, -445300162, -973768465};
inline constexpr peq_coef kShelf6dB{121825478, 69709725, 53690104, 32, -55767840, -121302354};

// Stage settings written straight into the control block.
struct StageSetup {
    int32_t frame_len = 8;
    int32_t channel_count = 1;
    int32_t bits = 16;
    int32_t planar = 0;
    int32_t channel_mask = 0xFF;
    int32_t group_map = 0;
};

inline void apply(Instance &inst, const StageSetup &s, void *out) {
    peq_ctrl &c = inst.ctrl();
    c.frame_len = s.frame_len;
    c.channel_count = s.channel_count;
    c.bits_per_sample = s.bits;
    c.planar = s.planar;
    c.channel_mask = s.channel_mask;
    c.group_map = s.group_map;
    c.out_buf = out;
}

// Group g gets the given records as its bands.
inline void set_group(Instance &inst, int32_t g, const std::vector<peq_coef> &bands) {
    inst.ctrl().band_count[g] = static_cast<int32_t>(bands.size());
    for (size_t b = 0; b < bands.size(); ++b) inst->coef[g][b] = bands[b];
}

template <typename Sample>
std::vector<Sample> random_samples(size_t n, uint32_t seed, int32_t limit = 0) {
    std::mt19937 rng(seed);
    const int64_t hi = limit != 0 ? limit : (sizeof(Sample) == 2 ? 32767 : INT32_MAX);
    std::uniform_int_distribution<int64_t> d(-hi - 1, hi);
    std::vector<Sample> v(n);
    for (auto &s : v) s = static_cast<Sample>(d(rng));
    return v;
}

// Channel c of a frame in either layout.
template <typename Sample>
std::vector<Sample> channel_of(const std::vector<Sample> &frame, int32_t c, int32_t channels,
                               bool planar) {
    const size_t n = frame.size() / static_cast<size_t>(channels);
    std::vector<Sample> v(n);
    for (size_t k = 0; k < n; ++k)
        v[k] = planar ? frame[c * n + k] : frame[k * channels + static_cast<size_t>(c)];
    return v;
}

// The same frame rearranged from interleaved to planar.
template <typename Sample>
std::vector<Sample> to_planar(const std::vector<Sample> &frame, int32_t channels) {
    std::vector<Sample> v;
    for (int32_t c = 0; c < channels; ++c) {
        const auto ch = channel_of(frame, c, channels, false);
        v.insert(v.end(), ch.begin(), ch.end());
    }
    return v;
}

}  // namespace peq::test
