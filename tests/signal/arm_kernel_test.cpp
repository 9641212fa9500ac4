// Differential tests of the ARMv6 assembly kernels, where they are built,
// against the C reference kernels: random
// records (saturating, wrapping and folding ones, every scale), random
// states, full-scale samples, strides of either sign, counts 0 .. 9 and
// long blocks, in place and into separate buffers, both sample widths, and
// contiguous blocks at every position in a word. The whole buffers are
// compared, so samples between the strided positions and next to the block
// must stay untouched too.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "signal/arm/biquad_block_armv6.hpp"
#include "signal/biquad_block.hpp"
#include "signal_fixtures.hpp"

namespace {

template <typename Sample>
using Kernel = void (*)(const Sample *, Sample *, const peq_coef *, peq_state *, int32_t, int32_t);

template <typename Sample>
struct Candidate {
    const char *name;
    Kernel<Sample> run;
};

std::vector<Candidate<int16_t>> candidates16() {
    std::vector<Candidate<int16_t>> v;
#if PEQ_ARMV6_KERNELS
    v.push_back({"biquad_block16_armv6", peq::signal::biquad_block16_armv6});
#endif
    return v;
}

std::vector<Candidate<int32_t>> candidates32() {
    std::vector<Candidate<int32_t>> v;
#if PEQ_ARMV6_KERNELS
    v.push_back({"biquad_block32_armv6", peq::signal::biquad_block32_armv6});
#endif
    return v;
}

// A build without the assembly kernels has nothing to compare.
class KernelDifferential : public ::testing::Test {
  protected:
    void SetUp() override {
        if (candidates16().empty()) GTEST_SKIP() << "built without the ARMv6 kernels";
    }
};

bool same_state(const peq_state &a, const peq_state &b) {
    return a.x1 == b.x1 && a.y2 == b.y2 && a.x2 == b.x2 && a.y1 == b.y1;
}

constexpr int32_t kEdge = int32_t{1} << 30;  // the largest feedback word that doubles

class Draw {
  public:
    explicit Draw(uint32_t seed) : rng_(seed) {}

    int32_t any() { return std::uniform_int_distribution<int32_t>(INT32_MIN, INT32_MAX)(rng_); }
    int32_t in(int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng_);
    }
    template <typename T>
    const T &pick(const std::vector<T> &v) {
        return v[static_cast<size_t>(in(0, static_cast<int32_t>(v.size()) - 1))];
    }

    // Coefficient words of every kind: full range (overflow, wrap, fold),
    // the range of designed sections, both sides of the doubling edge of the
    // feedback words, small ones, extremes.
    int32_t word() {
        switch (in(0, 4)) {
            case 0:
                return any();
            case 1:
                return in(-kEdge, kEdge);
            case 2:
                return pick<int32_t>({-kEdge - 1, -kEdge, kEdge - 1, kEdge});
            case 3:
                return in(-(1 << 20), 1 << 20);
            default:
                return pick<int32_t>({INT32_MIN, INT32_MAX, 0, 1, -1});
        }
    }

    peq_coef record() {
        // Only 32 selects the shift by 5; every other value shifts by 2.
        static const std::vector<int32_t> scales{32, 32, 4, 4, 2, 0, 16, 33, -32, 1, INT32_MIN};
        if (in(0, 5) == 0) return pick<peq_coef>({peq::test::kPeak6dB, peq::test::kShelf6dB});
        return peq_coef{word(), word(), word(), pick(scales), word(), word()};
    }

    // States as the kernels leave them (16-bit inputs in the upper half, even
    // outputs) and arbitrary words (odd outputs take the plain feedback path).
    peq_state state(bool narrow) {
        switch (in(0, 2)) {
            case 0:
                return peq_state{};
            case 1: {
                const auto x = [&] {
                    return narrow ? static_cast<int32_t>(static_cast<uint32_t>(any()) & 0xFFFF0000u)
                                  : any();
                };
                return peq_state{x(), any() & ~1, x(), any() & ~1};
            }
            default:
                return peq_state{any(), any(), any(), any()};
        }
    }

    template <typename Sample>
    Sample sample() {
        constexpr int32_t lo = sizeof(Sample) == 2 ? INT16_MIN : INT32_MIN;
        constexpr int32_t hi = sizeof(Sample) == 2 ? INT16_MAX : INT32_MAX;
        return static_cast<Sample>(in(0, 3) == 0 ? pick<int32_t>({lo, hi, 0, -1}) : in(lo, hi));
    }

  private:
    std::mt19937 rng_;
};

struct Layout {
    int32_t stride;
    int32_t count;
    bool in_place;
    // Samples before the block in the input and the output buffer. A buffer
    // starts on a word boundary, so the pad's parity (and, walking backward,
    // the count's) says in which half of a word a 16-bit block starts. In
    // place, in_pad places the block.
    int32_t in_pad = 0;
    int32_t out_pad = 0;
};
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 4);

// One block through a candidate and through the reference from the same
// buffers and state; everything must come out equal.
template <typename Sample>
void compare(const Candidate<Sample> &cand, Kernel<Sample> reference, Draw &draw,
             const peq_coef &coef, const peq_state &start, const Layout &l) {
    const int32_t span = l.stride < 0 ? -l.stride : l.stride;
    const int32_t positions = l.count > 0 ? l.count : 1;
    // Two samples after the block as well, when it has samples before it.
    const size_t size = static_cast<size_t>(span) * static_cast<size_t>(positions - 1) + 1 +
                        static_cast<size_t>(draw.in(0, span - 1)) +
                        (l.in_pad + l.out_pad > 0 ? 2 : 0);
    const size_t last = static_cast<size_t>(span) * static_cast<size_t>(positions - 1);
    const size_t first_in = static_cast<size_t>(l.in_pad) + (l.stride < 0 ? last : 0);
    const size_t first_out = static_cast<size_t>(l.out_pad) + (l.stride < 0 ? last : 0);
    std::vector<Sample> in(size + static_cast<size_t>(l.in_pad)),
        out(size + static_cast<size_t>(l.out_pad));
    for (auto &s : in) s = draw.sample<Sample>();
    for (auto &s : out) s = draw.sample<Sample>();

    std::vector<Sample> got_in = in, got_out = out, want_in = in, want_out = out;
    peq_state got = start, want = start;
    auto run = [&](Kernel<Sample> k, std::vector<Sample> &bin, std::vector<Sample> &bout,
                   peq_state &st) {
        Sample *src = &bin[first_in];
        k(src, l.in_place ? src : &bout[first_out], &coef, &st, l.stride, l.count);
    };
    run(cand.run, got_in, got_out, got);
    run(reference, want_in, want_out, want);

    SCOPED_TRACE(std::string(cand.name) + " stride " + std::to_string(l.stride) + " count " +
                 std::to_string(l.count) + (l.in_place ? " in place" : " separate") + " pads " +
                 std::to_string(l.in_pad) + " " + std::to_string(l.out_pad) + " record {" +
                 std::to_string(coef.neg_a1) + ", " + std::to_string(coef.b0) + ", " +
                 std::to_string(coef.b2) + ", " + std::to_string(coef.scale) + ", " +
                 std::to_string(coef.neg_a2) + ", " + std::to_string(coef.b1) + "} state {" +
                 std::to_string(start.x1) + ", " + std::to_string(start.y2) + ", " +
                 std::to_string(start.x2) + ", " + std::to_string(start.y1) + "}");
    ASSERT_EQ(got_in, want_in);
    ASSERT_EQ(got_out, want_out);
    ASSERT_EQ(got.x1, want.x1);
    ASSERT_EQ(got.y2, want.y2);
    ASSERT_EQ(got.x2, want.x2);
    ASSERT_EQ(got.y1, want.y1);
}

template <typename Sample>
void run_random(const std::vector<Candidate<Sample>> &cands, Kernel<Sample> reference,
                uint32_t seed, const std::vector<int32_t> &counts, int trials_per_count) {
    static const std::vector<int32_t> strides{1, 1, 2, 3, 8, -1, -1, -2, -5, -8};
    Draw draw(seed);
    for (const auto &cand : cands) {
        for (int32_t count : counts) {
            for (int t = 0; t < trials_per_count; ++t) {
                const peq_coef coef = draw.record();
                const peq_state start = draw.state(sizeof(Sample) == 2);
                const Layout l{draw.pick(strides), count, draw.in(0, 1) == 1};
                compare(cand, reference, draw, coef, start, l);
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

const std::vector<int32_t> kShortCounts{-4, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
const std::vector<int32_t> kLongCounts{16, 255, 256, 1022, 1024, 1025, 2047, 2048};

TEST_F(KernelDifferential, ShortCounts16Bit) {
    run_random(candidates16(), peq::signal::biquad_block16_c, 11, kShortCounts, 300);
}

TEST_F(KernelDifferential, ShortCounts32Bit) {
    run_random(candidates32(), peq::signal::biquad_block32_c, 12, kShortCounts, 300);
}

TEST_F(KernelDifferential, LongBlocks16Bit) {
    run_random(candidates16(), peq::signal::biquad_block16_c, 13, kLongCounts, 12);
}

TEST_F(KernelDifferential, LongBlocks32Bit) {
    run_random(candidates32(), peq::signal::biquad_block32_c, 14, kLongCounts, 12);
}

// Contiguous blocks (stride 1 and -1, the planar and zero-phase cases) with
// their first input and output sample in either half of a word, the same or
// different halves, or in place; counts 1 to 9 and 256, so a lone sample
// before the whole words or none, and zero to three after them; records
// whose feedback words double or not and states with even or odd outputs
// (the 16-bit kernel's halved history and its fallback).
template <typename Sample>
void run_word_positions(const std::vector<Candidate<Sample>> &cands, Kernel<Sample> reference,
                        uint32_t seed) {
    std::vector<Layout> layouts;
    for (int32_t stride : {1, -1}) {
        for (int32_t count : {1, 2, 3, 4, 5, 6, 7, 8, 9, 256}) {
            for (int32_t in_pad : {2, 3}) {
                layouts.push_back({stride, count, true, in_pad, 0});
                for (int32_t out_pad : {2, 3}) {
                    layouts.push_back({stride, count, false, in_pad, out_pad});
                }
            }
        }
    }
    const auto doubles = [](int32_t a) { return a >= -kEdge && a < kEdge; };
    Draw draw(seed);
    for (const auto &cand : cands) {
        for (const Layout &l : layouts) {
            // Bit 0: feedback words that do not double; bit 1: an odd output
            // word in the state, y1 or y2 by bit 2; bit 3: each kind twice.
            for (int kind = 0; kind < 16; ++kind) {
                peq_coef coef = draw.record();
                while ((doubles(coef.neg_a1) && doubles(coef.neg_a2)) != ((kind & 1) == 0)) {
                    coef = draw.record();
                }
                peq_state start = draw.state(sizeof(Sample) == 2);
                start.y1 &= ~1;
                start.y2 &= ~1;
                if ((kind & 2) != 0) ((kind & 4) != 0 ? start.y2 : start.y1) |= 1;
                compare(cand, reference, draw, coef, start, l);
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

TEST_F(KernelDifferential, ContiguousBlocksAtEveryWordPosition16Bit) {
    run_word_positions(candidates16(), peq::signal::biquad_block16_c, 15);
}

TEST_F(KernelDifferential, ContiguousBlocksAtEveryWordPosition32Bit) {
    run_word_positions(candidates32(), peq::signal::biquad_block32_c, 16);
}

// The tile cascade's band loop (biquad_bands16_armv6): up to ten random
// sections, feedback words that double or not, states with even or odd
// outputs, over one word-aligned block in place, against the reference
// kernel band by band.
TEST_F(KernelDifferential, BandsOverAWordAlignedBlock16Bit) {
#if PEQ_ARMV6_KERNELS
    Draw draw(31);
    for (const int32_t count : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 255, 256})
        for (int trial = 0; trial < 40; ++trial) {
            const int32_t bands = draw.in(0, PEQ_MAX_BANDS);
            std::vector<peq_coef> coefs;
            std::vector<peq_state> got, want;
            for (int32_t b = 0; b < bands; ++b) {
                coefs.push_back(draw.record());
                got.push_back(draw.state(true));
            }
            want = got;
            std::vector<int16_t> x(static_cast<size_t>(count > 0 ? count : 1));
            for (auto &s : x) s = draw.sample<int16_t>();
            auto ref = x;
            peq::signal::biquad_bands16_armv6(x.data(), coefs.data(), got.data(), bands, count);
            for (int32_t b = 0; b < bands; ++b)
                peq::signal::biquad_block16_c(ref.data(), ref.data(),
                                              &coefs[static_cast<size_t>(b)],
                                              &want[static_cast<size_t>(b)], 1, count);
            ASSERT_EQ(x, ref) << count << " samples, " << bands << " bands, trial " << trial;
            for (int32_t b = 0; b < bands; ++b)
                ASSERT_TRUE(same_state(got[static_cast<size_t>(b)], want[static_cast<size_t>(b)]))
                    << count << " samples, band " << b << " of " << bands << ", trial " << trial;
        }
#endif
}

// A cascade of designed sections over consecutive frames: the kernels'
// state handed on from call to call, as the frame path uses them, forward
// only (real time) or backward then forward (the zero-phase passes).
template <typename Sample>
void run_consecutive_frames(const std::vector<Candidate<Sample>> &cands, Kernel<Sample> reference,
                            uint32_t seed, bool zero_phase) {
    const peq_coef bands[] = {peq::test::kPeak6dB, peq::test::kShelf6dB};
    for (const auto &cand : cands) {
        SCOPED_TRACE(std::string(cand.name) + (zero_phase ? " zero phase" : " real time"));
        auto got = peq::test::random_samples<Sample>(8 * 256, seed);
        auto want = got;
        peq_state sg[2]{}, sw[2]{};
        for (int frame = 0; frame < 8; ++frame) {
            for (int b = 0; b < 2; ++b) {
                Sample *first_g = &got[frame * 256], *first_w = &want[frame * 256];
                if (zero_phase) {
                    cand.run(first_g + 255, first_g + 255, &bands[b], &sg[b], -1, 256);
                    reference(first_w + 255, first_w + 255, &bands[b], &sw[b], -1, 256);
                }
                cand.run(first_g, first_g, &bands[b], &sg[b], 1, 256);
                reference(first_w, first_w, &bands[b], &sw[b], 1, 256);
            }
        }
        EXPECT_EQ(got, want);
        for (int b = 0; b < 2; ++b) EXPECT_TRUE(same_state(sg[b], sw[b]));
    }
}

TEST_F(KernelDifferential, DesignedSectionsOverConsecutiveFrames) {
    run_consecutive_frames(candidates16(), peq::signal::biquad_block16_c, 21, false);
    run_consecutive_frames(candidates32(), peq::signal::biquad_block32_c, 22, true);
    run_consecutive_frames(candidates16(), peq::signal::biquad_block16_c, 23, true);
    run_consecutive_frames(candidates32(), peq::signal::biquad_block32_c, 24, false);
}

// The accumulator sums five separately rounded products modulo 2^32; a
// multiply-accumulate chain that rounded the sum once, or saturated it,
// would differ. Numbers worked by hand:
// - five products 2^30 x 2 = 2^31, each rounded up to 1: acc = 5, not the
//   3 of rounding their sum once; x4 gives y_int = 20, y = 40;
// - four products (-2^31) x (-2^31) = 2^62, each 2^30, sum 2^32 wraps to 0,
//   plus hi(2^30, 2) = 1: acc = 1, y_int = 4, y = 8 (scale 4), and with the
//   shift by 5 y_int = 32, y = 64.
TEST_F(KernelDifferential, SeparatelyRoundedProductsWrapInTheSum) {
    constexpr int32_t h = kEdge;
    struct Case {
        peq_coef coef;
        peq_state state;
        int32_t in, out;
    };
    const Case cases[] = {
        {{h, h, h, 4, h, h}, {2, 2, 2, 2}, 2, 40},
        {{INT32_MIN, h, INT32_MIN, 4, INT32_MIN, INT32_MIN},
         {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
         2,
         8},
        {{INT32_MIN, h, INT32_MIN, 32, INT32_MIN, INT32_MIN},
         {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
         2,
         64},
    };
    for (const auto &cand : candidates32()) {
        for (const Case &c : cases) {
            // Count 1 and the first sample of an even block of 4.
            for (int32_t count : {1, 4}) {
                std::vector<int32_t> buf(4, 0);
                buf[0] = c.in;
                peq_state st = c.state;
                cand.run(buf.data(), buf.data(), &c.coef, &st, 1, count);
                EXPECT_EQ(buf[0], c.out) << cand.name << " count " << count;
            }
        }
    }
}

}  // namespace
