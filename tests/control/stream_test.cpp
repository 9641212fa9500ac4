// A stream through the host entry point: the regeneration sweeps after the
// first frame, a rate change and a scene change, seen in the reports as
// bypass frames (the enabled channel's volume word lowered).
#include <gtest/gtest.h>

#include <vector>

#include "control_support.hpp"

namespace {

using peq::control_test::custom_frame;
using peq::test::Instance;

struct Width {
    int32_t bits;
    int32_t step;  // bypass lowering of the volume word
};

template <typename Sample>
std::vector<int32_t> reported_volumes(int32_t bits) {
    constexpr int32_t kFrameLen = 64;
    constexpr int32_t kChannels = 2;
    std::vector<Sample> in(kFrameLen * kChannels, 1000), out(in.size());
    Instance inst;

    peq_frame_params custom = custom_frame({10}, 4, 48000);
    custom.in_buf = in.data();
    custom.out_buf = out.data();
    custom.frame_len = kFrameLen;
    custom.channel_count = kChannels;
    custom.bits_per_sample = bits;
    custom.channel_mask = 1;  // channel 1 is not filtered and never lowered
    custom.channel_volume[0] = 500;
    custom.channel_volume[1] = 600;
    peq_frame_params at_44100 = custom;
    at_44100.sample_rate = 44100;
    peq_frame_params scene2 = at_44100;
    scene2.scene_select = 2;

    const std::vector<const peq_frame_params *> stream = {
        &custom,   &custom,   &custom,   &custom,    // 10 bands at 48 kHz
        &at_44100, &at_44100, &at_44100, &at_44100,  // the same bands at 44.1 kHz
        &scene2,   &scene2,   &scene2,               // five scene bands
    };
    std::vector<int32_t> volumes;
    for (const peq_frame_params *p : stream) {
        peq_frame_info info{};
        EXPECT_EQ(peq_ppp_frame(&inst.desc, p, &info), 0);
        EXPECT_EQ(info.channel_volume[1], 600);
        volumes.push_back(info.channel_volume[0]);
    }
    return volumes;
}

TEST(Stream, SweepsShowAsBypassFrames) {
    for (const Width w : {Width{16, 90}, Width{32, 14}}) {
        SCOPED_TRACE(w.bits);
        const int32_t on = 500, by = 500 - w.step;
        // Sweeps of 4 + 4 + 2 bands at each rate; the scene's sweep designs
        // 4 bands, then its fifth alone, which is already a filtered frame.
        const std::vector<int32_t> want = {by, by, by, on, by, by, by, on, by, on, on};
        EXPECT_EQ(w.bits == 16 ? reported_volumes<int16_t>(16) : reported_volumes<int32_t>(32),
                  want);
    }
}

}  // namespace
