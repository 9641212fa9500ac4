// The block kernels against worked numbers and hand-derived values: the C
// reference, and the ARMv6 assembly kernels where they are built.
#include "signal/biquad_block.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "naive_model.hpp"
#include "signal/arm/biquad_block_armv6.hpp"
#include "signal_fixtures.hpp"

namespace {

struct NamedKernels {
    const char *name;
    peq::signal::BlockKernels kernels;
};

std::vector<NamedKernels> kernel_pairs() {
    std::vector<NamedKernels> v{{"reference", peq::signal::kReferenceKernels}};
#if PEQ_ARMV6_KERNELS
    v.push_back({"armv6", {peq::signal::biquad_block16_armv6, peq::signal::biquad_block32_armv6}});
#endif
    return v;
}

// The tests call the kernels of the pair under test by the kernels' names.
class BiquadKernel : public ::testing::TestWithParam<NamedKernels> {
  protected:
    void biquad_block16(const int16_t *in, int16_t *out, const peq_coef *coef, peq_state *state,
                        int32_t stride, int32_t count) const {
        GetParam().kernels.narrow(in, out, coef, state, stride, count);
    }
    void biquad_block32(const int32_t *in, int32_t *out, const peq_coef *coef, peq_state *state,
                        int32_t stride, int32_t count) const {
        GetParam().kernels.wide(in, out, coef, state, stride, count);
    }
};
using peq::test::kPeak6dB;
using peq::test::kShelf6dB;

void expect_state(const peq_state &s, int32_t x1, int32_t y2, int32_t x2, int32_t y1) {
    EXPECT_EQ(s.x1, x1);
    EXPECT_EQ(s.y2, y2);
    EXPECT_EQ(s.x2, x2);
    EXPECT_EQ(s.y1, y1);
}

const std::vector<int16_t> kImpulse16{16384, 0, 0, 0, 0, 0};
const std::vector<int16_t> kPeakOut16{17774, 2522, 2030, 1591, 1202, 860};

TEST_P(BiquadKernel, PeakImpulse16Bit) {
    std::vector<int16_t> out(6);
    peq_state st{};
    biquad_block16(kImpulse16.data(), out.data(), &kPeak6dB, &st, 1, 6);
    EXPECT_EQ(out, kPeakOut16);
    expect_state(st, 0, 78778576, 0, 56379848);
}

TEST_P(BiquadKernel, PeakImpulse32Bit) {
    const std::vector<int32_t> in{1073741824, 0, 0, 0, 0, 0};
    std::vector<int32_t> out(6);
    peq_state st{};
    biquad_block32(in.data(), out.data(), &kPeak6dB, &st, 1, 6);
    EXPECT_EQ(out, (std::vector<int32_t>{1164878744, 165302792, 133094568, 104296824, 78778576,
                                         56379848}));
    expect_state(st, 0, 78778576, 0, 56379848);
}

TEST_P(BiquadKernel, StridedPeakImpulseMatchesContiguous) {
    for (int32_t stride : {3, -1, -3}) {
        SCOPED_TRACE(stride);
        const int32_t span = stride < 0 ? -stride : stride;
        std::vector<int16_t> buf(6 * span, 7777);  // 7777 marks samples outside the block
        const size_t first = stride < 0 ? buf.size() - 1 : 0;
        for (int k = 0; k < 6; ++k) buf[first + k * stride] = kImpulse16[k];
        peq_state st{};
        biquad_block16(&buf[first], &buf[first], &kPeak6dB, &st, stride, 6);
        for (size_t i = 0; i < buf.size(); ++i) {
            const long k = (static_cast<long>(i) - static_cast<long>(first)) / stride;
            const bool in_block = (static_cast<long>(i) - static_cast<long>(first)) % stride == 0;
            EXPECT_EQ(buf[i], in_block ? kPeakOut16[k] : 7777) << "at " << i;
        }
        expect_state(st, 0, 78778576, 0, 56379848);
    }
}

TEST_P(BiquadKernel, LowShelfImpulse16Bit) {
    std::vector<int16_t> out(6);
    peq_state st{};
    biquad_block16(kImpulse16.data(), out.data(), &kShelf6dB, &st, 1, 6);
    EXPECT_EQ(out, (std::vector<int16_t>{17018, 1280, 1289, 1276, 1246, 1201}));
}

TEST_P(BiquadKernel, PassThroughRounds32BitInputToTheScaleStep) {
    // hi(2^29, x) = floor(x / 8 + 1/2): multiples of 8 for scale 4, and with
    // b0 = 2^26 multiples of 64 for scale 32, halves upward; the top input
    // clamps one step below 2^31.
    struct Case {
        peq_coef coef;
        std::vector<int32_t> in, out;
    };
    const Case cases[] = {
        {{0, 1 << 29, 0, 4, 0, 0},
         {2147483647, INT32_MIN, 4, 3, -4, -5},
         {2147483646, INT32_MIN, 8, 0, 0, -8}},
        {{0, 1 << 26, 0, 32, 0, 0},
         {32, 31, -32, -33, 100, 1 << 20},
         {64, 0, 0, -64, 128, 1 << 20}},
    };
    for (const Case &c : cases) {
        std::vector<int32_t> out(c.in.size());
        peq_state st{};
        biquad_block32(c.in.data(), out.data(), &c.coef, &st, 1, static_cast<int32_t>(c.in.size()));
        EXPECT_EQ(out, c.out);
    }
}

TEST_P(BiquadKernel, PassThroughKeeps16BitInputForScales4And32And2) {
    const std::vector<int16_t> in{1, -1, 32767, -32768, 12345, -54};
    const peq_coef records[] = {{0, 1 << 29, 0, 4, 0, 0},
                                {0, 1 << 26, 0, 32, 0, 0},
                                {0, 1 << 29, 0, 2, 0, 0}};  // scale 2 is processed as scale 4
    for (const peq_coef &coef : records) {
        std::vector<int16_t> out(in.size());
        peq_state st{};
        biquad_block16(in.data(), out.data(), &coef, &st, 1, 6);
        EXPECT_EQ(out, in) << "scale " << coef.scale;
    }
}

TEST_P(BiquadKernel, OverloadClipsThenFolds) {
    // A gain of almost 4: up to 2^31 the output clips, at or beyond it the
    // shift wraps before the clamp.
    const peq_coef coef{0, INT32_MAX, 0, 4, 0, 0};
    const std::vector<int16_t> in{8192, 16383, 16384, 32767, -32768, 0};
    std::vector<int16_t> out(6);
    peq_state st{};
    biquad_block16(in.data(), out.data(), &coef, &st, 1, 6);
    EXPECT_EQ(out, (std::vector<int16_t>{32767, 32767, -32768, -4, 0, 0}));
}

TEST_P(BiquadKernel, ZeroCoefficientsKeepTheLastInputs) {
    const peq_coef zero{};
    const std::vector<int16_t> in{100, -200, 300, -400};
    std::vector<int16_t> out(4, 99);
    peq_state st{1, 2, 3, 4};
    biquad_block16(in.data(), out.data(), &zero, &st, 1, 4);
    EXPECT_EQ(out, (std::vector<int16_t>{0, 0, 0, 0}));
    expect_state(st, -400 * 65536, 0, 300 * 65536, 0);
}

TEST_P(BiquadKernel, CountFourTouchesExactlyFourSamples) {
    // The block is the last four strided positions of an exact-size buffer,
    // so a read past it fails under AddressSanitizer; the guards between
    // stay as they were.
    std::vector<int16_t> buf(8, 5555);
    for (int k = 0; k < 4; ++k) buf[1 + 2 * k] = kImpulse16[k];
    peq_state st{};
    biquad_block16(&buf[1], &buf[1], &kPeak6dB, &st, 2, 4);
    EXPECT_EQ(buf, (std::vector<int16_t>{5555, 17774, 5555, 2522, 5555, 2030, 5555, 1591}));
}

TEST_P(BiquadKernel, InPlaceEqualsSeparateBuffers) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> d(INT32_MIN, INT32_MAX);
    std::vector<int32_t> in(64);
    for (auto &s : in) s = d(rng);
    std::vector<int16_t> in16(in.size());
    for (size_t i = 0; i < in.size(); ++i) in16[i] = static_cast<int16_t>(in[i] >> 16);

    std::vector<int32_t> separate(in.size()), inplace = in;
    peq_state a{}, b{};
    biquad_block32(in.data(), separate.data(), &kShelf6dB, &a, 1, 64);
    biquad_block32(inplace.data(), inplace.data(), &kShelf6dB, &b, 1, 64);
    EXPECT_EQ(inplace, separate);

    std::vector<int16_t> separate16(in.size()), inplace16 = in16;
    peq_state c{}, e{};
    biquad_block16(in16.data(), separate16.data(), &kPeak6dB, &c, 1, 64);
    biquad_block16(inplace16.data(), inplace16.data(), &kPeak6dB, &e, 1, 64);
    EXPECT_EQ(inplace16, separate16);
}

// Counts outside the callers' range: zero or less does nothing; odd counts
// and counts below 4 run sample by sample with the same arithmetic.
TEST_P(BiquadKernel, ZeroOrNegativeCountDoesNothing) {
    for (int32_t count : {0, -1, -4}) {
        std::vector<int16_t> buf(2, 4444);
        peq_state st{1, 2, 3, 4};
        biquad_block16(buf.data(), buf.data(), &kPeak6dB, &st, 1, count);
        EXPECT_EQ(buf, (std::vector<int16_t>{4444, 4444}));
        expect_state(st, 1, 2, 3, 4);
    }
}

TEST_P(BiquadKernel, OddAndShortCountsContinueTheImpulseResponse) {
    // Cut the six-sample impulse response into 1 + 5 and 3 + 3: the pieces
    // give the same outputs and the same final state as one block of 6.
    for (auto cut : {std::pair{1, 5}, std::pair{3, 3}, std::pair{5, 1}}) {
        std::vector<int16_t> out(6);
        peq_state st{};
        biquad_block16(kImpulse16.data(), out.data(), &kPeak6dB, &st, 1, cut.first);
        biquad_block16(kImpulse16.data() + cut.first, out.data() + cut.first, &kPeak6dB, &st, 1,
                       cut.second);
        EXPECT_EQ(out, kPeakOut16) << cut.first << "+" << cut.second;
        expect_state(st, 0, 78778576, 0, 56379848);
    }
}

TEST_P(BiquadKernel, RandomRecordsAndCountsMatchTheNaiveSection) {
    // Large random coefficient words exercise the wrap, the fold and the
    // clamp; every count from 1 to 9 is checked, even and odd.
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int32_t> word(INT32_MIN, INT32_MAX);
    for (int trial = 0; trial < 200; ++trial) {
        // Only 32 selects the shift by 5; every other scale shifts by 2.
        const int32_t scales[] = {4, 32, 2, 0, 16, 33, -32};
        const peq_coef coef{word(rng),         word(rng), word(rng),
                            scales[trial % 7], word(rng), word(rng)};
        const int32_t count = 1 + trial % 9;
        const bool wide = trial % 2 == 0;
        const peq_state start{word(rng), word(rng) & ~1, word(rng), word(rng) & ~1};
        naive::Memory m{start.x1, start.x2, start.y1, start.y2};

        std::vector<int32_t> in32(count), out32(count);
        std::vector<int16_t> in16(count), out16(count);
        for (int i = 0; i < count; ++i) {
            in32[i] = word(rng);
            in16[i] = static_cast<int16_t>(in32[i]);
        }
        peq_state st = start;
        if (wide) {
            biquad_block32(in32.data(), out32.data(), &coef, &st, 1, count);
        } else {
            m.x1 = static_cast<int16_t>(start.x1 >> 16) * 65536;
            m.x2 = static_cast<int16_t>(start.x2 >> 16) * 65536;
            st.x1 = static_cast<int32_t>(m.x1);
            st.x2 = static_cast<int32_t>(m.x2);
            biquad_block16(in16.data(), out16.data(), &coef, &st, 1, count);
        }
        for (int i = 0; i < count; ++i) {
            const int64_t expect = naive::section(coef, m, wide ? in32[i] : in16[i], wide);
            ASSERT_EQ(wide ? out32[i] : out16[i], expect) << "trial " << trial << " sample " << i;
        }
        expect_state(st, static_cast<int32_t>(m.x1), static_cast<int32_t>(m.y2),
                     static_cast<int32_t>(m.x2), static_cast<int32_t>(m.y1));
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, BiquadKernel, ::testing::ValuesIn(kernel_pairs()),
                         [](const ::testing::TestParamInfo<NamedKernels> &i) {
                             return std::string(i.param.name);
                         });

}  // namespace
