// The real-time cascade: which samples, records and histories each band
// pass gets.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "signal_fixtures.hpp"

namespace {

using peq::test::apply;
using peq::test::channel_of;
using peq::test::Instance;
using peq::test::kPeak6dB;
using peq::test::kShelf6dB;
using peq::test::random_samples;
using peq::test::set_group;
using peq::test::StageSetup;

bool same_state(const peq_state &a, const peq_state &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(Cascade, PeakImpulseOnTheSecondInterleavedChannel) {
    Instance inst;
    std::vector<int16_t> frame{0, 16384, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    apply(inst, StageSetup{.frame_len = 6, .channel_count = 2, .channel_mask = 2}, frame.data());
    set_group(inst, 0, {kPeak6dB});
    peq_biquad(inst.get());
    EXPECT_EQ(frame, (std::vector<int16_t>{0, 17774, 0, 2522, 0, 2030, 0, 1591, 0, 1202, 0, 860}));
    EXPECT_EQ(inst->state16[1][0].y2, 78778576);
    EXPECT_EQ(inst->state16[1][0].y1, 56379848);
}

TEST(Cascade, TwoFramesEqualOneFrameOfTwiceTheLength) {
    for (int32_t bits : {16, 32}) {
        SCOPED_TRACE(bits);
        const int32_t n = 16, channels = 3;
        const StageSetup one{
            .frame_len = n, .channel_count = channels, .bits = bits, .group_map = 01 << 3};
        StageSetup whole = one;
        whole.frame_len = 2 * n;
        Instance split_inst, whole_inst;
        for (Instance *i : {&split_inst, &whole_inst}) {
            set_group(*i, 0, {kPeak6dB, kShelf6dB});
            set_group(*i, 1, {kShelf6dB});
        }
        auto run = [&](auto sample) {
            using S = decltype(sample);
            auto data = random_samples<S>(2 * n * channels, 11, bits == 16 ? 12000 : 0x30000000);
            auto halves = data;
            apply(split_inst, one, halves.data());
            peq_biquad(split_inst.get());
            apply(split_inst, one, halves.data() + n * channels);
            peq_biquad(split_inst.get());
            apply(whole_inst, whole, data.data());
            peq_biquad(whole_inst.get());
            EXPECT_EQ(halves, data);
        };
        if (bits == 16)
            run(int16_t{});
        else
            run(int32_t{});
        for (int c = 0; c < channels; ++c)
            for (int b = 0; b < 2; ++b) {
                EXPECT_TRUE(same_state(split_inst->state16[c][b], whole_inst->state16[c][b]));
                EXPECT_TRUE(same_state(split_inst->state32[c][b], whole_inst->state32[c][b]));
            }
    }
}

TEST(Cascade, ChannelsSharingAGroupKeepSeparateHistories) {
    // Channel 0 carries an impulse, channel 1 silence: nothing leaks across,
    // and channel 0 gets the single-channel response.
    Instance inst;
    std::vector<int16_t> frame(12, 0);
    frame[0] = 16384;
    apply(inst, StageSetup{.frame_len = 6, .channel_count = 2}, frame.data());
    set_group(inst, 0, {kPeak6dB});
    peq_biquad(inst.get());
    EXPECT_EQ(channel_of(frame, 0, 2, false),
              (std::vector<int16_t>{17774, 2522, 2030, 1591, 1202, 860}));
    EXPECT_EQ(channel_of(frame, 1, 2, false), std::vector<int16_t>(6, 0));
    EXPECT_TRUE(same_state(inst->state16[1][0], peq_state{}));
}

TEST(Cascade, NothingChangesWithoutEnabledChannelsOrBands) {
    struct Case {
        const char *what;
        int32_t mask, band_count;
    };
    for (const Case &c : {Case{"mask 0", 0, 1}, Case{"no bands", 0xFF, 0}}) {
        Instance inst;
        auto frame = random_samples<int16_t>(16, 3);
        const auto before = frame;
        apply(inst, StageSetup{.frame_len = 8, .channel_count = 2, .channel_mask = c.mask},
              frame.data());
        set_group(inst, 0, {kPeak6dB});
        inst.ctrl().band_count[0] = c.band_count;
        peq_biquad(inst.get());
        EXPECT_EQ(frame, before) << c.what;
        EXPECT_TRUE(same_state(inst->state16[0][0], peq_state{})) << c.what;
    }
}

TEST(Cascade, PlanarFramesFilterEachChannelLikeInterleavedOnes) {
    for (int32_t bits : {16, 32}) {
        SCOPED_TRACE(bits);
        const int32_t n = 12, channels = 3;
        Instance inter, plan;
        for (Instance *i : {&inter, &plan}) {
            set_group(*i, 0, {kPeak6dB, kShelf6dB});
            set_group(*i, 2, {kShelf6dB});
        }
        const int32_t map = (2 << 3) | (0 << 6);  // channel 1 on group 2
        auto run = [&](auto sample) {
            using S = decltype(sample);
            for (uint32_t frame_no = 0; frame_no < 3; ++frame_no) {
                auto a =
                    random_samples<S>(n * channels, 40 + frame_no, bits == 16 ? 12000 : 0x30000000);
                auto p = peq::test::to_planar(a, channels);
                apply(
                    inter,
                    StageSetup{
                        .frame_len = n, .channel_count = channels, .bits = bits, .group_map = map},
                    a.data());
                apply(plan,
                      StageSetup{.frame_len = n,
                                 .channel_count = channels,
                                 .bits = bits,
                                 .planar = 1,
                                 .group_map = map},
                      p.data());
                peq_biquad(inter.get());
                peq_biquad(plan.get());
                for (int c = 0; c < channels; ++c)
                    EXPECT_EQ(channel_of(p, c, channels, true), channel_of(a, c, channels, false))
                        << "frame " << frame_no << " channel " << c;
            }
        };
        if (bits == 16)
            run(int16_t{});
        else
            run(int32_t{});
    }
}

TEST(Cascade, TouchesOnlyItsWidthsHistoriesOfChannelsBelowTheCount) {
    for (int32_t bits : {16, 32}) {
        SCOPED_TRACE(bits);
        Instance inst;
        const peq_state marker{1 << 16, 2, 3 << 16, 4};
        for (auto &row : inst->state16)
            for (auto &s : row) s = marker;
        for (auto &row : inst->state32)
            for (auto &s : row) s = marker;
        // Two channels of eight samples, followed by samples no pass may reach.
        std::vector<int32_t> buf(32, 0x1234);
        apply(inst, StageSetup{.frame_len = 8, .channel_count = 2, .bits = bits, .group_map = 0},
              buf.data());
        for (int g = 0; g < 8; ++g) set_group(inst, g, {kPeak6dB, kPeak6dB});
        peq_biquad(inst.get());

        auto &used = bits == 16 ? inst->state16 : inst->state32;
        auto &other = bits == 16 ? inst->state32 : inst->state16;
        for (int c = 0; c < 8; ++c)
            for (int b = 0; b < 10; ++b) {
                const bool ran = c < 2 && b < 2;
                EXPECT_EQ(same_state(used[c][b], marker), !ran) << c << "," << b;
                EXPECT_TRUE(same_state(other[c][b], marker)) << c << "," << b;
            }
        const size_t frame_words = bits == 16 ? 8 : 16;  // 16 samples of 2 or 4 bytes
        for (size_t i = frame_words; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0x1234) << i;
    }
}

}  // namespace
