// The dispatch with path sets of the test's own: forms that are the
// reference, forms that decline, and forms that are wrong in one word.
// Every build: a declined case is left to the reference and a form that
// takes one is run as it is. A check-mode build (PEQ_CHECK_ASM) must also
// pass equal results through unchanged and stop the program on any
// difference in a frame sample, in the instance, or in what a declining
// form left behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "signal/dispatch.hpp"
#include "signal/reference_paths.hpp"
#include "signal_fixtures.hpp"

namespace {

using peq::signal::PathSet;
using peq::signal::run_stage;
using peq::signal::Stage;

bool runs_here() {
    return true;
}

bool the_reference(peq_instance *inst) {
    peq::signal::cascade_reference(inst);
    return true;
}
bool declines(peq_instance *) {
    return false;
}
bool spoils_a_sample(peq_instance *inst) {
    peq::signal::cascade_reference(inst);
    static_cast<int16_t *>(inst->ctrl.out_buf)[1500] ^= 1;  // far into the frame
    return true;
}
bool spoils_a_history(peq_instance *inst) {
    peq::signal::cascade_reference(inst);
    inst->state16[1][2].y2 ^= 2;
    return true;
}
bool spoils_a_word_it_never_writes(peq_instance *inst) {
    peq::signal::cascade_reference(inst);
    inst->state32[0][0].x1 ^= 1;  // the 32-bit histories, in a 16-bit frame
    return true;
}
bool writes_then_declines(peq_instance *inst) {
    static_cast<int16_t *>(inst->ctrl.out_buf)[0] ^= 1;
    return false;
}

PathSet cascade_set(peq::signal::StageForm form) {
    return PathSet{"test", runs_here, nullptr, nullptr, nullptr, form};
}

// Two channels of 1024 samples through three bands in group 0 and two in
// group 1 (channel 1): five kernel calls per channel and a frame well past
// any block size.
struct Case {
    peq::test::Instance inst;
    std::vector<int16_t> frame = peq::test::random_samples<int16_t>(2 * 1024, 5);

    Case() {
        peq::test::apply(inst, {.frame_len = 1024, .channel_count = 2, .group_map = 1 << 3},
                         frame.data());
        peq::test::set_group(inst, 0,
                             {peq::test::kPeak6dB, peq::test::kShelf6dB, peq::test::kPeak6dB});
        peq::test::set_group(inst, 1, {peq::test::kShelf6dB, peq::test::kPeak6dB});
    }
};

// What the reference makes of the same case.
std::vector<int16_t> reference_frame() {
    Case c;
    peq::signal::cascade_reference(c.inst.get());
    return c.frame;
}

TEST(CheckMode, AFormThatTakesTheCaseGivesItsResult) {
    Case c;
    const PathSet set = cascade_set(the_reference);
    EXPECT_TRUE(run_stage(set, Stage::cascade, c.inst.get()));
    EXPECT_EQ(c.frame, reference_frame());
}

TEST(CheckMode, ADeclinedCaseIsLeftToTheReference) {
    Case c;
    const PathSet set = cascade_set(declines);
    EXPECT_FALSE(run_stage(set, Stage::cascade, c.inst.get()));
    EXPECT_EQ(c.frame, reference_frame());
}

TEST(CheckModeDeathTest, StopsOnADifference) {
    if (!peq::signal::checks_every_call())
        GTEST_SKIP() << "built without check mode (PEQ_CHECK_ASM)";
    // Fork without exec: under qemu-user (the cross builds' tests) a
    // re-executed child cannot start.
    GTEST_FLAG_SET(death_test_style, "fast");
    const struct {
        peq::signal::StageForm form;
        const char *message;
    } wrong[] = {
        {spoils_a_sample, "differs from the C reference"},
        {spoils_a_history, "differs from the C reference"},
        {spoils_a_word_it_never_writes, "differs from the C reference"},
        {writes_then_declines, "declined the case but changed"},
    };
    for (const auto &w : wrong) {
        const PathSet set = cascade_set(w.form);
        EXPECT_DEATH(
            {
                Case c;
                run_stage(set, Stage::cascade, c.inst.get());
            },
            w.message);
    }
}

}  // namespace
