// Every optimised path set of the build (the dispatch's table: AVX-512, AVX2
// and SSE4.1 on x86-64, ARMv6 on ARM) against the C reference, stage by stage,
// each run through the dispatch as the entry points run it: the same
// instance, run once each way, must end with the same bytes in the frame and
// in the whole instance. Each path set is tested on its own, whichever the
// dispatch would pick; one the CPU lacks is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "peq_test_support.hpp"
#include "signal/dispatch.hpp"
#include "signal/reference_paths.hpp"

namespace peq::signal {
// Failure messages say which path ran.
void PrintTo(const PathSet *paths, std::ostream *os) {
    *os << paths->name;
}
}  // namespace peq::signal

namespace {

using peq::signal::PathSet;
using peq::signal::run_stage;
using peq::signal::Stage;

// Two instances with the same content: one runs the reference, one the path
// under test.
struct Pair {
    peq::test::Instance ref, vec;
    void sync() { std::memcpy(vec.get(), ref.get(), sizeof(peq_instance)); }
    bool same() const {
        return std::memcmp(const_cast<Pair *>(this)->ref.get(), const_cast<Pair *>(this)->vec.get(),
                           sizeof(peq_instance)) == 0;
    }
};

// One random configuration: channels, mask, group map, bands, coefficient
// words, histories and samples, wide enough to reach every lane layout.
struct Shape {
    int32_t channels;
    int32_t frame_len;
    int32_t bits;
    int32_t planar;
};

class Random {
  public:
    explicit Random(uint32_t seed) : rng_(seed) {}
    int32_t word() { return static_cast<int32_t>(rng_()); }
    int32_t below(int32_t n) { return static_cast<int32_t>(rng_() % static_cast<uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }

    // Coefficient words: designed bands, arbitrary words that wrap, fold
    // and clip, and the extreme words; scale 32, 4 and the values that
    // shift like 4.
    peq_coef coef() {
        static const int32_t scales[] = {4, 32, 2, 0, 16, 33, -32};
        peq_coef c{};
        switch (below(3)) {
            case 0:
                return coef_designed();
            case 1:
                c = peq_coef{word(), word(), word(), scales[below(7)], word(), word()};
                return c;
            default: {
                const int32_t extreme[] = {INT32_MIN, INT32_MAX, 0, 1 << 29, -(1 << 29), 1 << 26};
                int32_t *w[] = {&c.neg_a1, &c.b0, &c.b2, &c.neg_a2, &c.b1};
                for (int32_t *p : w) *p = chance(50) ? extreme[below(6)] : word();
                c.scale = scales[below(7)];
                return c;
            }
        }
    }
    peq_coef coef_designed() {
        peq_coef c{};
        const peq_band b{200 + below(200000), below(241) - 120, 5 + below(100), below(3)};
        generate_coef(48000, &b, &c);
        return c;
    }
    // Full-scale samples, the extremes often.
    int32_t sample(int32_t bits) {
        if (chance(10))
            return chance(50) ? (bits == 16 ? INT16_MIN : INT32_MIN)
                              : (bits == 16 ? INT16_MAX : INT32_MAX);
        return bits == 16 ? static_cast<int16_t>(word()) : word();
    }

  private:
    std::mt19937 rng_;
};

// all_on: every channel with ten bands; otherwise random masks, maps and
// counts.
void randomise(peq_instance *inst, Random &r, const Shape &s, bool all_on) {
    peq_ctrl &c = inst->ctrl;
    c.frame_len = s.frame_len;
    c.channel_count = s.channels;
    c.bits_per_sample = s.bits;
    c.planar = s.planar;
    c.channel_mask = all_on ? 0xFF : r.word() & 0x1FF;  // bit 8 is past every channel
    c.group_map = all_on && r.chance(50) ? 0 : r.word() & 0xFFFFFF;
    for (int32_t g = 0; g < PEQ_MAX_GROUPS; ++g) {
        c.band_count[g] = all_on ? PEQ_MAX_BANDS : r.below(PEQ_MAX_BANDS + 1);
        for (int32_t b = 0; b < PEQ_MAX_BANDS; ++b) inst->coef[g][b] = r.coef();
    }
    for (auto *states : {&inst->state16, &inst->state32})
        for (auto &row : *states)
            for (peq_state &h : row) h = peq_state{r.word(), r.word(), r.word(), r.word()};
}

template <typename Sample>
std::vector<Sample> samples(Random &r, size_t n, int32_t bits) {
    std::vector<Sample> v(n);
    for (Sample &x : v) x = static_cast<Sample>(r.sample(bits));
    return v;
}

// Words that fit doubled (-2^30 .. 2^30 - 1, the extremes often) and even
// histories, which let the engine keep outputs at half their value; now and
// then one odd history word or one word that does not fit, which must not.
void make_halvable(peq_instance *inst, Random &r) {
    const auto fitting = [&] {
        const int32_t extreme[] = {-(1 << 30), (1 << 30) - 1, 1 << 29, 0};
        return r.chance(20) ? extreme[r.below(4)] : r.word() / 2;
    };
    for (auto &group : inst->coef)
        for (peq_coef &c : group) {
            c.b0 = fitting();
            c.b1 = fitting();
            c.b2 = fitting();
            c.neg_a1 = fitting();
            c.neg_a2 = fitting();
        }
    for (auto *states : {&inst->state16, &inst->state32})
        for (auto &row : *states)
            for (peq_state &h : row)
                h = peq_state{r.word() & ~1, r.word() & ~1, r.word() & ~1, r.word() & ~1};
    if (r.chance(30)) {
        peq_state &h = inst->state32[r.below(PEQ_MAX_CHANNELS)][r.below(PEQ_MAX_BANDS)];
        h.y1 |= 1;
        inst->state16[r.below(PEQ_MAX_CHANNELS)][r.below(PEQ_MAX_BANDS)].x2 |= 1;
    } else if (r.chance(30)) {
        inst->coef[r.below(PEQ_MAX_GROUPS)][r.below(PEQ_MAX_BANDS)].b1 = INT32_MIN;
    }
}

std::string describe(const Shape &s, const peq_ctrl &c) {
    return std::to_string(s.channels) + " ch, N " + std::to_string(s.frame_len) + ", " +
           std::to_string(s.bits) + " bit, " + (s.planar != 0 ? "planar" : "interleaved") +
           ", mask " + std::to_string(c.channel_mask) + ", map " + std::to_string(c.group_map);
}

// Frame lengths around the block size (256 rows), the loop steps, and the
// shortest frames.
const int32_t kLengths[] = {1,  2,  3,  4,   5,   6,   7,   8,   9,  15,
                            16, 33, 64, 255, 256, 257, 258, 300, 513};

class SimdCascade : public ::testing::TestWithParam<const PathSet *> {
  protected:
    void SetUp() override {
        if (!GetParam()->runs_here())
            GTEST_SKIP() << "this CPU lacks the " << GetParam()->name << " path";
    }

    // The stage on the path set under test; counts the calls its own form
    // took, so that a form that never takes a case fails instead of leaving
    // every comparison to the reference.
    void run(Stage stage, peq_instance *inst) {
        if (run_stage(*GetParam(), stage, inst)) ++taken_;
    }
    // At the end of a test of a stage the path set has a form of.
    void expect_taken(peq::signal::StageForm form) const {
        if (form != nullptr) {
            EXPECT_GT(taken_, 0) << "the form never took a case";
        }
    }

    // Three frames in a row through both instances; frames and instances
    // must agree after each.
    template <typename Sample>
    void run_realtime(Pair &p, Random &r, const Shape &s) {
        const size_t total = static_cast<size_t>(s.frame_len) * static_cast<size_t>(s.channels);
        for (int frame = 0; frame < 3; ++frame) {
            auto a = samples<Sample>(r, total, s.bits);
            auto b = a;
            p.ref.ctrl().out_buf = a.data();
            p.vec.ctrl().out_buf = b.data();
            peq::signal::cascade_reference(p.ref.get());
            run(Stage::cascade, p.vec.get());
            ASSERT_EQ(a, b) << describe(s, p.ref.ctrl()) << ", frame " << frame;
            p.vec.ctrl().out_buf = a.data();  // the only word allowed to differ
            ASSERT_TRUE(p.same()) << describe(s, p.ref.ctrl()) << ", frame " << frame;
        }
    }

    // The zero-phase passes and the overlap-add on random blocks, overlap
    // tails and frames.
    template <typename Sample>
    void run_zero_phase(Pair &p, Random &r, const Shape &s) {
        const size_t total = static_cast<size_t>(s.frame_len) * static_cast<size_t>(s.channels);
        for (int frame = 0; frame < 2; ++frame) {
            peq_instance *ref = p.ref.get();
            Sample *work = reinterpret_cast<Sample *>(&ref->work_buf);
            Sample *overlap = reinterpret_cast<Sample *>(&ref->overlap_buf);
            const auto block = samples<Sample>(r, 2 * total, s.bits);
            const auto tail = samples<Sample>(r, total, s.bits);
            std::copy(block.begin(), block.end(), work);
            std::copy(tail.begin(), tail.end(), overlap);
            p.sync();
            auto a = samples<Sample>(r, total, s.bits);
            auto b = a;
            p.ref.ctrl().out_buf = a.data();
            p.vec.ctrl().out_buf = b.data();
            peq::signal::zero_phase_reference(p.ref.get());
            run(Stage::zero_phase, p.vec.get());
            ASSERT_EQ(a, b) << describe(s, p.ref.ctrl()) << ", frame " << frame;
            p.vec.ctrl().out_buf = a.data();
            ASSERT_TRUE(p.same()) << describe(s, p.ref.ctrl()) << ", frame " << frame;
        }
    }

    // One random instance (see randomise; halvable: see make_halvable)
    // through both paths, real-time or zero-phase frames.
    enum class Mode { realtime, zero_phase };
    void run_case(Mode mode, uint32_t seed, const Shape &s, bool all_on, bool halvable = false) {
        Random r(seed);
        Pair p;
        randomise(p.ref.get(), r, s, all_on);
        if (halvable) make_halvable(p.ref.get(), r);
        p.sync();
        const auto run = [&](auto sample) {
            using Sample = decltype(sample);
            if (mode == Mode::realtime) {
                run_realtime<Sample>(p, r, s);
            } else {
                run_zero_phase<Sample>(p, r, s);
            }
        };
        if (s.bits == 16) {
            run(int16_t{});
        } else {
            run(int32_t{});
        }
    }

    int taken_ = 0;
};

TEST_P(SimdCascade, RealTimeFramesEqualTheReference) {
    uint32_t seed = 1;
    for (int32_t channels = 1; channels <= PEQ_MAX_CHANNELS; ++channels)
        for (const int32_t n : kLengths)
            for (const int32_t bits : {16, 32})
                for (const int32_t planar : {0, 1}) {
                    const Shape s{channels, n, bits, planar};
                    // Every channel with ten bands (the in-place and full
                    // wavefront layouts), then random masks, maps and counts.
                    run_case(Mode::realtime, seed++, s, true);
                    run_case(Mode::realtime, seed++, s, false);
                    // Words and histories that allow half outputs.
                    run_case(Mode::realtime, seed++, s, true, true);
                    if (HasFatalFailure()) return;
                }
    expect_taken(GetParam()->cascade);
}

TEST_P(SimdCascade, ZeroPhaseFramesEqualTheReference) {
    uint32_t seed = 100000;
    const int32_t lengths[] = {1, 2, 3, 4, 5, 8, 64, 127, 128, 129, 256, 1024};
    for (int32_t channels = 1; channels <= PEQ_MAX_CHANNELS; ++channels)
        for (const int32_t n : lengths)
            for (const int32_t bits : {16, 32})
                for (const int32_t planar : {0, 1}) {
                    // The block buffer holds 2N samples of every channel.
                    const int32_t capacity = bits == 16 ? 16384 : 8192;
                    if (n * channels > capacity) continue;
                    const Shape s{channels, n, bits, planar};
                    run_case(Mode::zero_phase, seed++, s, true);
                    run_case(Mode::zero_phase, seed++, s, false);
                    run_case(Mode::zero_phase, seed++, s, true, true);
                    if (HasFatalFailure()) return;
                }
    expect_taken(GetParam()->zero_phase);
}

TEST_P(SimdCascade, EmptyFramesChangeNothing) {
    for (const int32_t n : {0, -4}) {
        Pair p;
        Random r(7);
        randomise(p.ref.get(), r, Shape{2, n, 16, 0}, true);
        p.ref.ctrl().out_buf = nullptr;  // an empty frame may come without buffers
        p.sync();
        run(Stage::cascade, p.vec.get());
        run(Stage::zero_phase, p.vec.get());
        EXPECT_TRUE(p.same()) << n;
    }
}

// The gain stage against the reference: every gain word's sign and size
// (the table holds only attenuations; the arithmetic must not care), full
// scale samples, totals around the vector widths and the loops' turns, in
// place, apart, and both starting in the middle of a word. paths: the path set under test, or
// none for the reference; returns the whole buffer the frame lies in and
// whether the path's own form ran.
enum class Placement {
    apart,
    in_place,
    mid_word,  // both frames start one sample past a word boundary
};

template <typename Sample>
std::pair<std::vector<Sample>, bool> scaled_frame(const PathSet *paths, int16_t gain,
                                                  const std::vector<Sample> &in, Placement at) {
    int16_t table[41] = {};
    table[40] = gain;
    peq::test::Instance inst;
    peq_ctrl &c = inst.ctrl();
    c.gain_table = table;
    c.master_gain_db = 0;
    c.frame_len = static_cast<int32_t>(in.size());
    c.channel_count = 1;
    c.bits_per_sample = sizeof(Sample) == 2 ? 16 : 32;
    // Input and output in one buffer: [2 spare | input | 2 spare | output | 2 spare].
    const size_t n = in.size();
    std::vector<Sample> buf(2 * n + 6, Sample{0x55});
    const size_t from = at == Placement::mid_word ? 1 : 2;
    std::copy(in.begin(), in.end(), buf.begin() + static_cast<std::ptrdiff_t>(from));
    size_t to = n + 4 + from;
    if (at == Placement::in_place) to = from;
    c.in_buf = buf.data() + from;
    c.out_buf = buf.data() + to;
    bool taken = false;
    if (paths == nullptr) {
        peq::signal::volume_scale_reference(inst.get());
    } else {
        taken = run_stage(*paths, Stage::volume_scale, inst.get());
    }
    return {buf, taken};
}

template <typename Sample>
void expect_gain_stage_equal(const PathSet *paths, int &taken) {
    const int16_t gains[] = {1152, 205,  1023,  1024,   1,     0,     -1,
                             2047, 2048, 32767, -32768, -1024, -1025, -1153};
    const Placement placements[] = {Placement::apart, Placement::in_place, Placement::mid_word};
    Random r(77);
    for (const int16_t gain : gains)
        for (const int32_t total : {1, 3, 4, 7, 8, 15, 16, 17, 31, 32, 33, 100, 2048, 2051})
            for (const Placement at : placements) {
                std::vector<Sample> in(static_cast<size_t>(total));
                for (auto &x : in) {
                    const int32_t w =
                        r.chance(10) ? (r.chance(50) ? INT32_MIN : INT32_MAX) : r.word();
                    x = static_cast<Sample>(sizeof(Sample) == 2 ? w >> 16 : w);
                }
                const auto got = scaled_frame(paths, gain, in, at);
                ASSERT_EQ(scaled_frame<Sample>(nullptr, gain, in, at).first, got.first)
                    << sizeof(Sample) * 8 << "-bit, gain " << gain << ", " << total
                    << " samples, placement " << static_cast<int>(at);
                if (got.second) ++taken;
            }
}

TEST_P(SimdCascade, GainStageEqualsTheReference) {
    expect_gain_stage_equal<int16_t>(GetParam(), taken_);
    expect_gain_stage_equal<int32_t>(GetParam(), taken_);
    expect_taken(GetParam()->volume_scale);
}

// The window split against the reference: random history, frame and window
// words (any sign and size), every channel count and layout, lengths around
// the vector widths and the checking stretches.
TEST_P(SimdCascade, WindowSplitEqualsTheReference) {
    Random r(4242);
    for (int32_t channels = 1; channels <= PEQ_MAX_CHANNELS; ++channels)
        for (const int32_t n : {1, 2, 3, 7, 8, 9, 15, 16, 17, 64, 100, 256, 1024})
            for (const int32_t bits : {16, 32})
                for (const int32_t planar : {0, 1}) {
                    const int32_t capacity = bits == 16 ? 16384 : 8192;  // 2N samples per channel
                    if (2 * n * channels > capacity) continue;
                    Pair p;
                    peq_instance *ref = p.ref.get();
                    peq_ctrl &c = ref->ctrl;
                    c.frame_len = n;
                    c.channel_count = channels;
                    c.bits_per_sample = bits;
                    c.planar = planar;
                    for (auto &w : ref->window_tab)
                        w = peq_window_pair{static_cast<int16_t>(r.word()),
                                            static_cast<int16_t>(r.word())};
                    const size_t total = static_cast<size_t>(n) * static_cast<size_t>(channels);
                    const auto fill = [&](auto *buf, size_t count) {
                        for (size_t i = 0; i < count; ++i)
                            buf[i] = static_cast<std::remove_reference_t<decltype(buf[0])>>(
                                r.sample(bits));
                    };
                    if (bits == 16) {
                        fill(ref->history_buf.s16, total);
                        fill(ref->work_buf.s16, 2 * total);
                    } else {
                        fill(ref->history_buf.s32, total);
                        fill(ref->work_buf.s32, 2 * total);
                    }
                    std::vector<int32_t> frame(total);
                    if (bits == 16) {
                        fill(reinterpret_cast<int16_t *>(frame.data()), total);
                    } else {
                        fill(frame.data(), total);
                    }
                    c.out_buf = frame.data();
                    p.sync();
                    peq::signal::window_split_reference(p.ref.get());
                    run(Stage::window_split, p.vec.get());
                    ASSERT_TRUE(p.same()) << channels << " ch, N " << n << ", " << bits << " bit, "
                                          << (planar != 0 ? "planar" : "interleaved");
                }
    expect_taken(GetParam()->window_split);
}

// The optimised path sets of this build: every entry of the dispatch's
// table but the reference, which ends it.
std::vector<const PathSet *> optimised_paths() {
    const auto sets = peq::signal::path_sets();
    return std::vector<const PathSet *>(sets.begin(), sets.end() - 1);
}

// Test names: the set's PEQ_ISA name, letters and digits only.
std::string test_name(const ::testing::TestParamInfo<const PathSet *> &i) {
    std::string name;
    for (const char *p = i.param->name; *p != 0; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Paths, SimdCascade, ::testing::ValuesIn(optimised_paths()), test_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SimdCascade);

TEST(SimdDispatch, BuildHasOptimisedPaths) {
    if (optimised_paths().empty())
        GTEST_SKIP() << "this build has no optimised paths, only the C reference";
}

// PEQ_ISA's rule: the named set where the CPU runs it, else the best set
// below it that the CPU runs (the reference runs everywhere); the CPU's best
// when unset or not a set's name.
const PathSet *expected_choice(const char *forced) {
    const auto sets = peq::signal::path_sets();
    size_t named = 0;
    for (size_t i = 0; forced != nullptr && i < sets.size(); ++i)
        if (std::string(forced) == sets[i]->name) named = i;
    for (size_t i = named; i < sets.size(); ++i)
        if (sets[i]->runs_here()) return sets[i];
    return nullptr;
}

// The choice is made once at load: a program started with PEQ_ISA set runs
// the path it names, or the best below it that the CPU has.
TEST(SimdDispatch, PeqIsaChoosesThePathAtLoad) {
    const char *const values[] = {"reference", "sse4.1", "avx2", "avx512",
                                  "armv6",     "AVX2",   "",     nullptr};
    for (const char *value : values) {
        const std::string cmd = (value != nullptr ? "PEQ_ISA='" + std::string(value) + "' "
                                                  : std::string("env -u PEQ_ISA ")) +
                                PEQ_ISA_PROBE;
        FILE *probe = popen(cmd.c_str(), "r");
        ASSERT_NE(probe, nullptr);
        char line[64] = {};
        ASSERT_NE(std::fgets(line, sizeof line, probe), nullptr);
        EXPECT_EQ(pclose(probe), 0);
        const std::string chosen(line, std::strcspn(line, "\n"));
        EXPECT_EQ(chosen, expected_choice(value)->name) << cmd;
    }
}

// The entry point takes the path chosen at load and gives the reference's bits.
TEST(SimdDispatch, EntryPointEqualsTheReference) {
    EXPECT_EQ(&peq::signal::chosen_paths(), expected_choice(std::getenv("PEQ_ISA")));
    Random r(99);
    Pair p;
    randomise(p.ref.get(), r, Shape{8, 256, 16, 0}, true);
    p.sync();
    auto a = samples<int16_t>(r, 8 * 256, 16);
    auto b = a;
    p.ref.ctrl().out_buf = a.data();
    p.vec.ctrl().out_buf = b.data();
    peq::signal::cascade_reference(p.ref.get());
    peq_biquad(p.vec.get());
    EXPECT_EQ(a, b);
}

}  // namespace
