// The report record, word by word, and the first-frame logic of the driver.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "peq_test_support.hpp"

namespace {

using peq::test::Instance;

TEST(Report, CopiesTheControlBlockWordByWord) {
    Instance inst;
    peq_ctrl &c = inst.ctrl();
    for (int i = 0; i < 8; ++i) {
        c.channel_volume[i] = 100 + i;
        c.band_count[i] = i;
    }
    c.passthru_a = 11;
    c.passthru_b = 22;
    c.sample_rate = 44100;
    c.frame_len = 256;
    c.channel_count = 2;
    c.group_map = 0123;
    for (int g = 0; g < 8; ++g)
        for (int b = 0; b < 10; ++b) inst->band_cur[g][b] = {g * 100 + b, -b, 7, g % 3};

    peq_frame_info info;
    std::memset(&info, 0x5A, sizeof info);
    peq_update_info(inst.get(), &info);

    const auto *w = reinterpret_cast<const int32_t *>(&info);
    EXPECT_EQ(w[0], 22);  // passthru_b first, passthru_a at word 11
    EXPECT_EQ(w[1], 44100);
    EXPECT_EQ(w[2], 512);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(w[3 + i], 100 + i);
    EXPECT_EQ(w[11], 11);
    EXPECT_EQ(w[12], 109);
    for (int i = 13; i <= 20; ++i) EXPECT_EQ(static_cast<uint32_t>(w[i]), 0x5A5A5A5Au);
    EXPECT_EQ(w[21], 0123);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(w[22 + i], i);
    EXPECT_EQ(w[30], 0);
    EXPECT_EQ(w[31], 0);
    for (int g = 0; g < 8; ++g)
        for (int b = 0; b < 10; ++b) {
            const int32_t *band = w + 32 + 40 * g + 4 * b;
            EXPECT_EQ(band[0], g * 100 + b);
            EXPECT_EQ(band[1], -b);
            EXPECT_EQ(band[2], 7);
            EXPECT_EQ(band[3], g % 3);
        }
}

TEST(Report, TotalSamplesIsAWrapping32BitProduct) {
    Instance inst;
    inst.ctrl().frame_len = 0x40000000;
    inst.ctrl().channel_count = 8;
    peq_frame_info info{};
    peq_update_info(inst.get(), &info);
    EXPECT_EQ(info.total_samples, 0);
}

}  // namespace

namespace {

// Reset runs before the intake on a first frame, so the frame's own settings
// win over the defaults; peq_ppp_init makes the next frame a first frame
// again, with the window built anew when that frame asks for zero-phase mode.
TEST(FrameDriver, ReinitialisingMakesTheNextFrameAFirstFrame) {
    Instance inst;
    std::vector<int16_t> buf(16 * 2, 100);
    peq_frame_params p = peq::test::make_params(buf.data(), buf.data(), 16, 2);
    p.group_map = 011;
    p.band_count[0] = 1;
    p.bands[0][0] = {10000, 30, 7, 0};
    p.zero_phase = 1;
    peq_frame_info info;
    ASSERT_EQ(peq_ppp_frame(&inst.desc, &p, &info), 0);
    EXPECT_EQ(info.group_map, 011);  // not reset's -1
    EXPECT_EQ(inst.ctrl().init_marker, PEQ_INIT_MARKER);
    EXPECT_EQ(inst->window_tab[0].rise, 296);  // w(1) for N = 16

    inst->band_cur[1][0] = {1, 2, 3, 4};
    ASSERT_EQ(peq_ppp_init(&inst.desc), 0);
    EXPECT_EQ(inst.ctrl().init_marker, 0);
    EXPECT_EQ(inst->window_tab[0].rise, 0);
    p.frame_len = 8;
    ASSERT_EQ(peq_ppp_frame(&inst.desc, &p, &info), 0);
    EXPECT_TRUE(peq::test::same_band(inst->band_cur[1][0], {320, 0, 5, 0}));  // reset ran
    EXPECT_EQ(inst->window_tab[0].rise, 1106);                                // w(1) for N = 8
    EXPECT_EQ(inst->window_tab[8].rise, 0);  // beyond N: untouched since the clearing
}

}  // namespace
