// The first-frame defaults and the parameter intake of every frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "control_support.hpp"

namespace {

using peq::control_test::custom_band;
using peq::control_test::custom_frame;
using peq::control_test::design_of;
using peq::control_test::designed_bands;
using peq::control_test::fill_coef_sentinel;
using peq::control_test::scene_frame;
using peq::test::Instance;
using peq::test::same_band;
using peq::test::same_coef;

constexpr int32_t kJunk = 0x5A5A5A5A;
constexpr peq_band kDefaultBand0{320, 0, 5, 0};
constexpr int32_t kColumnF[10] = {320, 640, 1250, 2500, 5000, 10000, 20000, 40000, 80000, 160000};

bool all_bytes(const void *p, size_t n, unsigned char v) {
    const auto *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != v) return false;
    return true;
}

void frame(Instance &inst, const peq_frame_params &p) {
    peq_init(inst.get(), &p);
}

// ---- reset -----------------------------------------------------------------

TEST(Reset, SetsTheDefaultsAndLeavesEverythingElse) {
    Instance inst;
    std::memset(inst.get(), 0x5A, sizeof(peq_instance));
    reset(inst.get());
    const peq_ctrl &c = inst.ctrl();

    for (int ch = 0; ch < 8; ++ch)
        for (int b = 0; b < 10; ++b) {
            EXPECT_TRUE(all_bytes(&inst->state32[ch][b], sizeof(peq_state), 0));
            EXPECT_TRUE(all_bytes(&inst->state16[ch][b], sizeof(peq_state), 0));
        }
    for (int g = 0; g < 8; ++g)
        for (int b = 0; b < 10; ++b) {
            const peq_coef &k = inst->coef[g][b];
            EXPECT_EQ(k.neg_a1 | k.b0 | k.b2 | k.neg_a2 | k.b1, 0);
            EXPECT_EQ(k.scale, kJunk);
            EXPECT_TRUE(same_band(inst->band_cur[g][b], peq_band{320 * (b + 1), 0, 5, 0}));
            EXPECT_TRUE(same_band(inst->band_prev[g][b], peq_band{0, 0, 0, 0}));
        }
    EXPECT_EQ(inst->band_cur[3][9].fc, 3200);
    EXPECT_EQ(c.group_map, -1);
    EXPECT_EQ(c.channel_mask, 0);
    EXPECT_EQ(c.sample_rate, 48000);
    EXPECT_EQ(c.group_count, 1);
    EXPECT_EQ(c.max_updates, 4);
    EXPECT_EQ(c.active_scene, 0);
    EXPECT_EQ(c.sweep_group, 0);
    EXPECT_EQ(c.sweep_band, 0);
    EXPECT_EQ(c.gain_table, CONVERTDB2DCTABLE);
    EXPECT_EQ(c.zero_phase, 0);

    // Words reset does not own keep what they held.
    for (const int32_t w :
         {c.channel_volume[0], c.channel_volume[7], c.band_count[0], c.band_count[7], c.init_marker,
          c.frame_len, c.bits_per_sample, c.planar, c.prev_sample_rate, c.channel_count,
          c.sweep_left, c.master_gain_db, c.passthru_a, c.passthru_b, c.rate_changed,
          c.coef_changed, c.sweep_done, c.scene_changed})
        EXPECT_EQ(w, kJunk);
    EXPECT_TRUE(all_bytes(&inst->work_buf, sizeof inst->work_buf, 0x5A));
    EXPECT_TRUE(all_bytes(&inst->window_tab, sizeof inst->window_tab, 0x5A));
}

// ---- settings --------------------------------------------------------------

TEST(Intake, ClampsTheMasterGain) {
    struct Case {
        int32_t record, clamped;
    };
    for (const Case k : {Case{-1000, -200}, Case{-141, -200}, Case{-140, -200}, Case{-139, -199},
                         Case{0, -60}, Case{10, -50}, Case{11, -50}, Case{1000, -50}}) {
        Instance inst;
        peq_frame_params p = custom_frame({1});
        p.master_gain = k.record;
        frame(inst, p);
        EXPECT_EQ(inst.ctrl().master_gain_db, k.clamped) << k.record;
    }
}

TEST(Intake, VolumeWordsOfHigherChannelsKeepTheirValues) {
    Instance inst;
    peq_frame_params p = custom_frame({1});
    p.channel_count = 4;
    for (int ch = 0; ch < 8; ++ch) p.channel_volume[ch] = 10 + ch;
    frame(inst, p);
    p.channel_count = 2;
    for (int ch = 0; ch < 8; ++ch) p.channel_volume[ch] = 20 + ch;
    frame(inst, p);
    const std::vector<int32_t> want = {20, 21, 12, 13, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<int32_t>(inst.ctrl().channel_volume, inst.ctrl().channel_volume + 8),
              want);
}

// ---- scenes and custom bands -------------------------------------------------

TEST(Intake, SceneSelectChoosesSceneOrCustomByValue) {
    struct Case {
        int32_t select;
        bool scene;
        peq_band row0;  // band_cur[0][0] afterwards
    };
    for (const Case k : {Case{0, false, custom_band(0, 0)}, Case{23, false, custom_band(0, 0)},
                         Case{-1, false, custom_band(0, 0)}, Case{1, true, {320, 40, 5, 1}},
                         Case{22, true, {320, 0, 5, 0}}}) {
        SCOPED_TRACE(k.select);
        Instance inst;
        peq_frame_params p = custom_frame({2});
        p.group_map = 0123;
        p.scene_select = k.select;
        frame(inst, p);
        const peq_ctrl &c = inst.ctrl();
        EXPECT_EQ(c.group_count, 1);
        EXPECT_EQ(c.band_count[0], k.scene ? 10 : 2);
        EXPECT_EQ(c.group_map, k.scene ? 0 : 0123);
        EXPECT_EQ(c.active_scene, k.scene ? k.select : 0);
        EXPECT_TRUE(same_band(inst->band_cur[0][0], k.row0));
    }
}

TEST(Intake, Scene22LoadsTenFlatPeakingBands) {
    Instance inst;
    frame(inst, scene_frame(22));
    for (int b = 0; b < 10; ++b)
        EXPECT_TRUE(same_band(inst->band_cur[0][b], peq_band{kColumnF[b], 0, 5, 0})) << b;
}

TEST(Intake, FirstFrameWithScene5) {
    Instance inst;
    peq_frame_params p = scene_frame(5);
    p.group_map = 0777;
    frame(inst, p);
    const peq_ctrl &c = inst.ctrl();
    EXPECT_EQ(c.scene_changed, 1);
    EXPECT_EQ(c.group_count, 1);
    EXPECT_EQ(c.band_count[0], 10);
    for (int g = 1; g < 8; ++g) EXPECT_EQ(c.band_count[g], 0);
    EXPECT_EQ(c.group_map, 0);
    const int32_t gains[10] = {25, 55, 40, 0, 10, 17, 35, 30, 25, 0};
    const int32_t types[10] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    for (int b = 0; b < 10; ++b)
        EXPECT_TRUE(same_band(inst->band_cur[0][b], peq_band{kColumnF[b], gains[b], 5, types[b]}))
            << b;
    EXPECT_TRUE(same_band(inst->band_cur[1][0], kDefaultBand0));
    // The scene starts its sweep over its ten bands.
    EXPECT_EQ(c.sweep_done, 0);
    EXPECT_EQ(c.sweep_left, 10);
}

TEST(Intake, TheSameSceneAgainReloadsAndDesignsNothing) {
    Instance inst;
    frame(inst, scene_frame(5));
    peq_ctrl &c = inst.ctrl();
    // A sweep in progress, and a band edited since the scene was loaded.
    c.sweep_left = 7;
    c.sweep_group = 0;
    c.sweep_band = 3;
    c.sweep_done = 0;
    const peq_band edited{1234, 5, 6, 0};
    inst->band_cur[0][1] = edited;
    inst->band_prev[0][1] = edited;
    fill_coef_sentinel(inst.get());

    frame(inst, scene_frame(5));
    EXPECT_EQ(c.scene_changed, 0);
    EXPECT_TRUE(same_band(inst->band_cur[0][1], edited));
    EXPECT_EQ(c.sweep_left, 7);
    EXPECT_EQ(c.sweep_band, 3);
    EXPECT_EQ(c.sweep_done, 0);
    EXPECT_EQ(designed_bands(inst.get()), "");
}

TEST(Intake, GroupCountTakesTheFirstCountsWhateverTheyAre) {
    struct Case {
        std::vector<int32_t> counts;
        int32_t group_count;
        std::vector<int32_t> band_count;
        const char *designed;
    };
    const std::vector<Case> cases = {
        {{0, 10}, 1, {0, 0, 0, 0, 0, 0, 0, 0}, ""},
        {{10, 0, 5}, 2, {10, 0, 0, 0, 0, 0, 0, 0}, "0.0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9"},
        {{-1, 2}, 2, {-1, 2, 0, 0, 0, 0, 0, 0}, "1.0 1.1"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.designed);
        Instance inst;
        frame(inst, custom_frame({}));
        fill_coef_sentinel(inst.get());
        peq_frame_params p = custom_frame({});
        for (size_t g = 0; g < k.counts.size(); ++g) p.band_count[g] = k.counts[g];
        frame(inst, p);
        const peq_ctrl &c = inst.ctrl();
        EXPECT_EQ(c.group_count, k.group_count);
        EXPECT_EQ(std::vector<int32_t>(c.band_count, c.band_count + 8), k.band_count);
        EXPECT_EQ(designed_bands(inst.get()), k.designed);
        // Bands of groups not taken are not loaded.
        EXPECT_TRUE(same_band(inst->band_cur[2][0], kDefaultBand0));
    }
}

// ---- change detection ------------------------------------------------------

TEST(Intake, DesignsChangedBandsAndDecidesCoefChanged) {
    struct Case {
        std::vector<int> changed;  // bands of group 0 whose gain changes
        int32_t before, after;     // coef_changed
        const char *designed;
    };
    const std::vector<Case> cases = {
        {{3}, 1, 0, "0.3"},                // one band keeps the frame filtered
        {{0, 2, 4}, 0, 1, "0.0 0.2 0.4"},  // three make it a bypass frame
        {{}, 1, 1, ""},                    // none leaves the word alone
        {{}, 0, 0, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.designed);
        Instance inst;
        peq_frame_params p = custom_frame({5});
        frame(inst, p);
        inst.ctrl().coef_changed = k.before;
        fill_coef_sentinel(inst.get());
        for (int b : k.changed) p.bands[0][b].gain = -70;
        frame(inst, p);
        EXPECT_EQ(designed_bands(inst.get()), k.designed);
        EXPECT_EQ(inst.ctrl().coef_changed, k.after);
        for (int b : k.changed) {
            EXPECT_TRUE(same_coef(inst->coef[0][b], design_of(48000, p.bands[0][b])));
            EXPECT_TRUE(same_band(inst->band_prev[0][b], p.bands[0][b]));
        }
    }
}

TEST(Intake, ARateChangeAloneDesignsNothingAndStartsASweep) {
    Instance inst;
    peq_ctrl &c = inst.ctrl();
    frame(inst, custom_frame({3}, 4, 48000));
    EXPECT_EQ(c.rate_changed, 1);  // the first frame is a rate change
    c.sweep_done = 1;              // as a finished sweep leaves it
    fill_coef_sentinel(inst.get());
    frame(inst, custom_frame({3}, 4, 44100));
    EXPECT_EQ(c.rate_changed, 1);
    EXPECT_EQ(c.prev_sample_rate, 44100);
    EXPECT_EQ(c.sweep_done, 0);
    EXPECT_EQ(designed_bands(inst.get()), "");
    frame(inst, custom_frame({3}, 4, 44100));
    EXPECT_EQ(c.rate_changed, 0);
}

// ---- zero-phase switch-on --------------------------------------------------

peq_frame_params zero_phase_frame(int32_t zero_phase, int32_t bits) {
    peq_frame_params p = custom_frame({4});
    p.frame_len = 256;
    p.channel_count = 2;
    p.bits_per_sample = bits;
    const int32_t gains[4] = {7, -5, -1, 0};
    for (int b = 0; b < 4; ++b) p.bands[0][b].gain = gains[b];
    p.zero_phase = zero_phase;
    return p;
}

void fill_sample_buffers(Instance &inst) {
    std::memset(&inst->work_buf, 0x5A, sizeof inst->work_buf);
    std::memset(&inst->history_buf, 0x5A, sizeof inst->history_buf);
    std::memset(&inst->overlap_buf, 0x5A, sizeof inst->overlap_buf);
}

TEST(Intake, ZeroPhaseSwitchOnClearsTheBuffersAndHalvesTheGains) {
    struct Case {
        int32_t bits, frame_len, channels;
        size_t work_bytes, frame_bytes;  // cleared in work_buf; in history_buf and overlap_buf
    };
    // The byte width is bits_per_sample / 8, truncating; the extent is capped
    // at each buffer (8 bytes a sample for bits_per_sample 64).
    const Case cases[] = {{16, 256, 2, 2048, 1024},
                          {32, 256, 2, 4096, 2048},
                          {20, 256, 2, 2048, 1024},
                          {64, 1024, 8, 65536, 32768}};
    for (const Case k : cases) {
        SCOPED_TRACE(k.bits);
        Instance inst;
        peq_frame_params p = zero_phase_frame(0, k.bits);
        p.frame_len = k.frame_len;
        p.channel_count = k.channels;
        frame(inst, p);
        fill_sample_buffers(inst);
        fill_coef_sentinel(inst.get());
        p.zero_phase = 1;
        frame(inst, p);

        const auto *work = reinterpret_cast<const unsigned char *>(&inst->work_buf);
        EXPECT_TRUE(all_bytes(work, k.work_bytes, 0));
        EXPECT_TRUE(all_bytes(work + k.work_bytes, sizeof inst->work_buf - k.work_bytes, 0x5A));
        // The history as far as the overlap: no frame of an earlier period
        // survives into the first block.
        for (const void *buf : {static_cast<const void *>(&inst->history_buf),
                                static_cast<const void *>(&inst->overlap_buf)}) {
            const auto *bytes = static_cast<const unsigned char *>(buf);
            EXPECT_TRUE(all_bytes(bytes, k.frame_bytes, 0));
            EXPECT_TRUE(
                all_bytes(bytes + k.frame_bytes, PEQ_HISTORY_BUF_BYTES - k.frame_bytes, 0x5A));
        }

        const int32_t halved[4] = {3, -3, -1, 0};
        for (int b = 0; b < 4; ++b) EXPECT_EQ(inst->band_cur[0][b].gain, halved[b]) << b;
        // The bands whose gain changed are designed at their halved gain.
        EXPECT_EQ(designed_bands(inst.get()), "0.0 0.1");
        EXPECT_TRUE(same_coef(inst->coef[0][0], design_of(48000, inst->band_cur[0][0])));
        EXPECT_EQ(inst.ctrl().zero_phase, 1);
    }
}

TEST(Intake, AFirstFrameAskingForZeroPhaseSwitchesItOn) {
    Instance inst;
    frame(inst, zero_phase_frame(1, 16));
    EXPECT_EQ(inst->band_cur[0][0].gain, 3);
}

TEST(Intake, OnlyTheChangeFromOffToExactlyOneSwitchesOn) {
    Instance inst;
    frame(inst, zero_phase_frame(0, 16));
    fill_sample_buffers(inst);
    for (const int32_t zp : {2, 1}) {  // 0 -> 2, then 2 -> 1
        SCOPED_TRACE(zp);
        frame(inst, zero_phase_frame(zp, 16));
        EXPECT_EQ(inst.ctrl().zero_phase, zp);
        EXPECT_TRUE(all_bytes(&inst->work_buf, sizeof inst->work_buf, 0x5A));
        EXPECT_TRUE(all_bytes(&inst->history_buf, sizeof inst->history_buf, 0x5A));
        EXPECT_TRUE(all_bytes(&inst->overlap_buf, sizeof inst->overlap_buf, 0x5A));
        EXPECT_EQ(inst->band_cur[0][0].gain, 7);
        EXPECT_EQ(inst->band_cur[0][1].gain, -5);
    }
}

// ---- a custom frame forgets the scene ----------------------------------------

TEST(Intake, ASceneAfterCustomFramesIsANewSelection) {
    Instance inst;
    peq_ctrl &c = inst.ctrl();
    auto full_frame = [&](const peq_frame_params &p) {
        peq_init(inst.get(), &p);
        peq_coef_generate(inst.get());
    };
    full_frame(scene_frame(2, -1));
    full_frame(custom_frame({3}, -1));
    EXPECT_EQ(c.active_scene, 0);
    EXPECT_EQ(c.sweep_done, 1);

    frame(inst, scene_frame(2, -1));
    EXPECT_EQ(c.scene_changed, 1);
    EXPECT_EQ(c.active_scene, 2);
    EXPECT_EQ(c.band_count[0], 5);
    EXPECT_TRUE(same_band(inst->band_cur[0][0], peq_band{320, 50, 5, 1}));
    EXPECT_TRUE(same_band(inst->band_cur[0][2], peq_band{1250, 15, 5, 0}));
    EXPECT_TRUE(same_band(inst->band_cur[0][4], peq_band{5000, 18, 5, 0}));
    EXPECT_EQ(c.sweep_done, 0);
    EXPECT_EQ(c.sweep_left, 5);
    EXPECT_EQ(c.sweep_group, 0);
    EXPECT_EQ(c.sweep_band, 0);
}

// ---- inactive bands during a sweep -------------------------------------------

// A band inactive while a sweep for a new rate runs is designed at that rate
// when it becomes active again, even with unchanged settings.
TEST(Intake, ABandInactiveDuringARateSweepIsDesignedWhenItReturns) {
    Instance inst;
    auto full_frame = [&](const peq_frame_params &p) {
        peq_init(inst.get(), &p);
        peq_coef_generate(inst.get());
    };
    full_frame(custom_frame({4}, -1, 48000));
    frame(inst, custom_frame({2}, -1, 44100));
    EXPECT_TRUE(same_band(inst->band_prev[0][1], custom_band(0, 1)));
    EXPECT_TRUE(same_band(inst->band_prev[0][2], peq_band{0, 0, 0, 0}));
    EXPECT_TRUE(same_band(inst->band_prev[0][3], peq_band{0, 0, 0, 0}));
    peq_coef_generate(inst.get());
    EXPECT_EQ(inst.ctrl().sweep_done, 1);

    fill_coef_sentinel(inst.get());
    frame(inst, custom_frame({4}, -1, 44100));
    EXPECT_EQ(designed_bands(inst.get()), "0.2 0.3");
    EXPECT_TRUE(same_coef(inst->coef[0][2], design_of(44100, custom_band(0, 2))));
}

// Outside a sweep a band keeps its last-seen settings while inactive, so it
// comes back without a design.
TEST(Intake, ABandInactiveWhileIdleComesBackWithoutADesign) {
    Instance inst;
    auto full_frame = [&](const peq_frame_params &p) {
        peq_init(inst.get(), &p);
        peq_coef_generate(inst.get());
    };
    full_frame(custom_frame({4}, -1));
    full_frame(custom_frame({2}, -1));
    EXPECT_TRUE(same_band(inst->band_prev[0][3], custom_band(0, 3)));
    fill_coef_sentinel(inst.get());
    frame(inst, custom_frame({4}, -1));
    EXPECT_EQ(designed_bands(inst.get()), "");
}

}  // namespace
