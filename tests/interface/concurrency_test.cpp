// Separate instances share only read-only tables, so streams driven on
// separate threads give exactly what they give one after the other. Under
// ThreadSanitizer this test also shows that no data is shared.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "peq_test_support.hpp"

namespace {

constexpr int kStreams = 8;
constexpr int kFrames = 60;
constexpr int kFrameLen = 128;
constexpr int kChannels = 2;

// Stream i: its own scene or custom bands, width, layout, mode and noise.
std::vector<int32_t> run_stream(int i) {
    peq::test::Instance inst;
    std::mt19937 rng(1234u + static_cast<unsigned>(i));
    const int bits = i % 2 == 0 ? 16 : 32;
    std::vector<int16_t> in16(kFrameLen * kChannels), out16(in16.size());
    std::vector<int32_t> in32(in16.size()), out32(in16.size()), result;
    peq_frame_params p =
        bits == 16 ? peq::test::make_params(in16.data(), out16.data(), kFrameLen, kChannels, 16)
                   : peq::test::make_params(in32.data(), out32.data(), kFrameLen, kChannels, 32);
    p.scene_select = i < 4 ? 1 + 5 * i : 0;
    p.band_count[0] = 3;
    p.bands[0][0] = {1000 * (i + 1), 60, 7, 0};
    p.bands[0][1] = {20000, -45, 10, 1};
    p.bands[0][2] = {80000, 30, 5, 2};
    p.planar = i % 3 == 0;
    p.zero_phase = i % 4 == 1;
    std::uniform_int_distribution<int32_t> noise(-20000, 20000);
    for (int f = 0; f < kFrames; ++f) {
        for (size_t k = 0; k < in16.size(); ++k) {
            in16[k] = static_cast<int16_t>(noise(rng));
            in32[k] = in16[k] * 65536;
        }
        peq_frame_info info;
        EXPECT_EQ(peq_ppp_frame(&inst.desc, &p, &info), 0);
        for (size_t k = 0; k < in16.size(); ++k) result.push_back(bits == 16 ? out16[k] : out32[k]);
    }
    return result;
}

TEST(Concurrency, InstancesOnSeparateThreadsMatchASingleThreadedRun) {
    std::vector<std::vector<int32_t>> sequential(kStreams), threaded(kStreams);
    for (int i = 0; i < kStreams; ++i) sequential[i] = run_stream(i);
    std::vector<std::thread> threads;
    for (int i = 0; i < kStreams; ++i)
        threads.emplace_back([&threaded, i] { threaded[i] = run_stream(i); });
    for (std::thread &t : threads) t.join();
    for (int i = 0; i < kStreams; ++i) EXPECT_EQ(threaded[i], sequential[i]) << "stream " << i;
}

}  // namespace
