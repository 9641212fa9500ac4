// Whole regeneration sweeps, frame by frame: which bands the sweep designs,
// where it leaves its cursor and count, and which frames are bypass frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_support.hpp"

namespace {

using peq::control_test::band_name;
using peq::control_test::custom_frame;
using peq::control_test::design_of;
using peq::control_test::designed_bands;
using peq::control_test::fill_coef_sentinel;
using peq::control_test::scene_frame;
using peq::test::Instance;

struct Input {
    std::vector<int32_t> counts;  // record band counts of a custom frame
    int32_t scene = 0;            // 1..22 makes a scene frame
    int32_t max_updates = 4;
    int32_t rate = 48000;
    int bump = -1;  // 10 g + b: that band's gain is one step higher this frame
};

Input custom(std::vector<int32_t> counts, int32_t max_updates, int32_t rate = 48000) {
    return Input{std::move(counts), 0, max_updates, rate, -1};
}
Input scene_sel(int32_t s, int32_t max_updates) {
    return Input{{}, s, max_updates, 48000, -1};
}
Input bumped(Input in, int band) {
    in.bump = band;
    return in;
}

struct Frame {
    Input in;
    const char *designed;  // by the sweep, after the intake
    const char *cursor;
    int32_t left;
    int32_t done;
    int32_t bypass;  // coef_changed after the sweep
};

struct Schedule {
    const char *name;
    std::vector<Frame> frames;
};

peq_frame_params record_of(const Input &in) {
    peq_frame_params p;
    if (in.scene != 0) {
        p = scene_frame(in.scene, in.max_updates, in.rate);
    } else {
        p = custom_frame({}, in.max_updates, in.rate);
        for (size_t g = 0; g < in.counts.size(); ++g) p.band_count[g] = in.counts[g];
    }
    if (in.bump >= 0) p.bands[in.bump / 10][in.bump % 10].gain += 1;
    return p;
}

const char *const kAll15 = "0.0 0.1 0.2 0.3 0.4 1.0 1.1 1.2 1.3 1.4 1.5 1.6 1.7 1.8 1.9";

const std::vector<Schedule> &schedules() {
    static const std::vector<Schedule> all = {
        {"one group of 10, four a frame",
         {{custom({10}, 4), "0.0 0.1 0.2 0.3", "0.4", 6, 0, 1},
          {custom({10}, 4), "0.4 0.5 0.6 0.7", "0.8", 2, 0, 1},
          {custom({10}, 4), "0.8 0.9", "0.0", 0, 1, 1},
          {custom({10}, 4), "", "0.0", 0, 1, 0}}},
        {"one group of 10, three a frame",
         {{custom({10}, 3), "0.0 0.1 0.2", "0.3", 7, 0, 1},
          {custom({10}, 3), "0.3 0.4 0.5", "0.6", 4, 0, 1},
          {custom({10}, 3), "0.6 0.7 0.8", "0.9", 1, 0, 1},
          {custom({10}, 3), "0.9", "0.0", 0, 1, 0}}},
        {"groups of 3, 2 and 10, four a frame",
         {{custom({3, 2, 10}, 4), "0.0 0.1 0.2 1.0", "1.1", 11, 0, 1},
          {custom({3, 2, 10}, 4), "1.1 2.0 2.1 2.2", "2.3", 7, 0, 1},
          {custom({3, 2, 10}, 4), "2.3 2.4 2.5 2.6", "2.7", 3, 0, 1},
          {custom({3, 2, 10}, 4), "2.7 2.8 2.9", "0.0", 0, 1, 1},
          {custom({3, 2, 10}, 4), "", "0.0", 0, 1, 0}}},
        {"groups of 5 and 10, three a frame",
         {{custom({5, 10}, 3), "0.0 0.1 0.2", "0.3", 12, 0, 1},
          {custom({5, 10}, 3), "0.3 0.4 1.0", "1.1", 9, 0, 1},
          {custom({5, 10}, 3), "1.1 1.2 1.3", "1.4", 6, 0, 1},
          {custom({5, 10}, 3), "1.4 1.5 1.6", "1.7", 3, 0, 1},
          {custom({5, 10}, 3), "1.7 1.8 1.9", "0.0", 0, 1, 1},
          {custom({5, 10}, 3), "", "0.0", 0, 1, 0}}},
        {"groups of 2 and 10, four a frame",
         {{custom({2, 10}, 4), "0.0 0.1 1.0 1.1", "1.2", 8, 0, 1},
          {custom({2, 10}, 4), "1.2 1.3 1.4 1.5", "1.6", 4, 0, 1},
          {custom({2, 10}, 4), "1.6 1.7 1.8 1.9", "0.0", 0, 1, 1},
          {custom({2, 10}, 4), "", "0.0", 0, 1, 0}}},
        {"record counts 3, 0, 5, 1: the empty group is skipped, the fourth not taken",
         {{custom({3, 0, 5, 1}, 3), "0.0 0.1 0.2", "1.0", 5, 0, 1},
          {custom({3, 0, 5, 1}, 3), "2.0 2.1 2.2", "2.3", 2, 0, 1},
          {custom({3, 0, 5, 1}, 3), "2.3 2.4", "0.0", 0, 1, 1},
          {custom({3, 0, 5, 1}, 3), "", "0.0", 0, 1, 0}}},
        {"a negative record count shortens the sweep by its value",
         {{custom({-1, 3}, 4), "1.0 1.1", "0.0", 0, 1, 1},
          {custom({-1, 3}, 4), "", "0.0", 0, 1, 0}}},
        {"one a frame: no bypass frame",
         {{custom({3}, 1), "0.0", "0.1", 2, 0, 0},
          {custom({3}, 1), "0.1", "0.2", 1, 0, 0},
          {custom({3}, 1), "0.2", "0.0", 0, 1, 0}}},
        {"negative max_updates: no limit",
         {{custom({5, 10}, -1), kAll15, "0.0", 0, 1, 1},
          {custom({5, 10}, -1), "", "0.0", 0, 1, 0}}},
        {"max_updates 0: pending, coef_changed as the intake left it",
         {{custom({3}, 0), "", "0.0", 3, 0, 1},
          {custom({3}, 0), "", "0.0", 3, 0, 1},
          {bumped(custom({3}, 0), 1), "", "0.0", 3, 0, 0}}},
        {"rate change on frame 2 restarts the sweep",
         {{custom({10}, 4), "0.0 0.1 0.2 0.3", "0.4", 6, 0, 1},
          {custom({10}, 4, 44100), "0.0 0.1 0.2 0.3", "0.4", 6, 0, 1},
          {custom({10}, 4, 44100), "0.4 0.5 0.6 0.7", "0.8", 2, 0, 1},
          {custom({10}, 4, 44100), "0.8 0.9", "0.0", 0, 1, 1},
          {custom({10}, 4, 44100), "", "0.0", 0, 1, 0}}},
        {"five-band scene selected while idle",
         {{custom({3}, 4), "0.0 0.1 0.2", "0.0", 0, 1, 1},
          {scene_sel(2, 4), "0.0 0.1 0.2 0.3", "0.4", 1, 0, 1},
          {scene_sel(2, 4), "0.4", "0.0", 0, 1, 0},
          {scene_sel(2, 4), "", "0.0", 0, 1, 0}}},
        {"ten-band scene selected while idle: three bypass frames",
         {{custom({3}, 4), "0.0 0.1 0.2", "0.0", 0, 1, 1},
          {scene_sel(1, 4), "0.0 0.1 0.2 0.3", "0.4", 6, 0, 1},
          {scene_sel(1, 4), "0.4 0.5 0.6 0.7", "0.8", 2, 0, 1},
          {scene_sel(1, 4), "0.8 0.9", "0.0", 0, 1, 1},
          {scene_sel(1, 4), "", "0.0", 0, 1, 0}}},
        {"scene 5, then scene 2 on frame 3",
         {{scene_sel(5, 3), "0.0 0.1 0.2", "0.3", 7, 0, 1},
          {scene_sel(5, 3), "0.3 0.4 0.5", "0.6", 4, 0, 1},
          {scene_sel(2, 3), "0.0 0.1 0.2", "0.3", 2, 0, 1},
          {scene_sel(2, 3), "0.3 0.4", "0.0", 0, 1, 1},
          {scene_sel(2, 3), "", "0.0", 0, 1, 0}}},

        // A changed band configuration restarts a pending sweep over the new
        // bands; it would otherwise stay pending with a count that no longer
        // fits.
        {"bands removed under a pending sweep",
         {{custom({10}, 4), "0.0 0.1 0.2 0.3", "0.4", 6, 0, 1},
          {custom({3}, 4), "0.0 0.1 0.2", "0.0", 0, 1, 1},
          {custom({3}, 4), "", "0.0", 0, 1, 0}}},
        {"a group added under a pending sweep",
         {{custom({3}, 2), "0.0 0.1", "0.2", 1, 0, 1},
          {custom({3, 4}, 2), "0.0 0.1", "0.2", 5, 0, 1},
          {custom({3, 4}, 2), "0.2 1.0", "1.1", 3, 0, 1},
          {custom({3, 4}, 2), "1.1 1.2", "1.3", 1, 0, 1},
          {custom({3, 4}, 2), "1.3", "0.0", 0, 1, 0}}},
        {"a restart counts the active bands, a negative count as none",
         {{custom({3}, 2), "0.0 0.1", "0.2", 1, 0, 1},
          {custom({-1, 3}, 2), "1.0 1.1", "1.2", 1, 0, 1},
          {custom({-1, 3}, 2), "1.2", "0.0", 0, 1, 0}}},
        {"custom groups under a pending scene sweep",
         {{scene_sel(2, 3), "0.0 0.1 0.2", "0.3", 2, 0, 1},
          {custom({10}, 3), "0.0 0.1 0.2", "0.3", 7, 0, 1},
          {scene_sel(2, 3), "0.0 0.1 0.2", "0.3", 2, 0, 1},
          {scene_sel(2, 3), "0.3 0.4", "0.0", 0, 1, 1},
          {scene_sel(2, 3), "", "0.0", 0, 1, 0}}},
        {"a configuration change while idle starts no sweep",
         {{custom({3}, 4), "0.0 0.1 0.2", "0.0", 0, 1, 1}, {custom({5}, 4), "", "0.0", 0, 1, 0}}},
        // A sweep with nothing to design ends at once.
        {"rate change with no active band",
         {{custom({0, 10}, 4), "", "0.0", 0, 1, 0},
          {custom({10}, 4), "", "0.0", 0, 1, 0},
          {custom({10}, 4), "", "0.0", 0, 1, 0}}},
        {"every band removed under a pending sweep",
         {{custom({3}, 2), "0.0 0.1", "0.2", 1, 0, 1},
          {custom({}, 2), "", "0.0", 0, 1, 1},
          {custom({}, 2), "", "0.0", 0, 1, 0}}},
    };
    return all;
}

TEST(Sweep, SchedulesFrameByFrame) {
    for (const Schedule &s : schedules()) {
        SCOPED_TRACE(s.name);
        Instance inst;
        peq_ctrl &c = inst.ctrl();
        int n = 0;
        for (const Frame &f : s.frames) {
            SCOPED_TRACE("frame " + std::to_string(++n));
            const peq_frame_params p = record_of(f.in);
            peq_init(inst.get(), &p);
            fill_coef_sentinel(inst.get());
            peq_coef_generate(inst.get());

            EXPECT_EQ(designed_bands(inst.get()), f.designed);
            EXPECT_EQ(band_name(c.sweep_group, c.sweep_band), f.cursor);
            EXPECT_EQ(c.sweep_left, f.left);
            EXPECT_EQ(c.sweep_done, f.done);
            EXPECT_EQ(c.coef_changed, f.bypass);
            // Every design is made from the current settings at this
            // frame's rate.
            for (int g = 0; g < PEQ_MAX_GROUPS; ++g)
                for (int b = 0; b < PEQ_MAX_BANDS; ++b)
                    if (!peq::control_test::holds_sentinel(inst->coef[g][b])) {
                        EXPECT_TRUE(peq::test::same_coef(
                            inst->coef[g][b], design_of(f.in.rate, inst->band_cur[g][b])))
                            << band_name(g, b);
                    }
        }
    }
}

// The cursor may come to rest on the first band of an empty group; a resumed
// visit starts each group entered before its first design at the cursor's
// band, and every later group at band 0.
TEST(Sweep, ResumeStartsAtTheCursorBandOnlyBeforeTheFirstDesign) {
    Instance inst;
    peq_ctrl &c = inst.ctrl();
    const peq_frame_params p = custom_frame({4, 6}, 4);
    peq_init(inst.get(), &p);
    c.rate_changed = 0;
    c.sweep_done = 0;
    c.sweep_group = 0;
    c.sweep_band = 3;
    c.sweep_left = 7;
    fill_coef_sentinel(inst.get());
    peq_coef_generate(inst.get());
    EXPECT_EQ(designed_bands(inst.get()), "0.3 1.0 1.1 1.2");
    EXPECT_EQ(band_name(c.sweep_group, c.sweep_band), "1.3");
    EXPECT_EQ(c.sweep_left, 3);
}

TEST(Sweep, IdleClearsCoefChangedAndDesignsNothing) {
    Instance inst;
    peq_ctrl &c = inst.ctrl();
    const peq_frame_params p = custom_frame({10}, 4);
    peq_init(inst.get(), &p);
    c.rate_changed = 0;
    c.sweep_done = 1;
    c.coef_changed = 1;
    fill_coef_sentinel(inst.get());
    peq_coef_generate(inst.get());
    EXPECT_EQ(designed_bands(inst.get()), "");
    EXPECT_EQ(c.coef_changed, 0);
}

}  // namespace
