// Band and crossover designs against the worked examples, word for word.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "design/coef_convert.hpp"
#include "peq_test_support.hpp"

namespace {

using Words = std::array<int32_t, 6>;  // record order: neg_a1 b0 b2 scale neg_a2 b1

Words words(const peq_coef &c) {
    return {c.neg_a1, c.b0, c.b2, c.scale, c.neg_a2, c.b1};
}

struct DesignCase {
    const char *name;
    int32_t (*design)(int32_t, const peq_band *, peq_coef *);
    int32_t rate;
    peq_band band;
    Words expected;
};

void PrintTo(const DesignCase &c, std::ostream *os) {
    *os << c.name;
}

constexpr int32_t kPeak = 0, kLow = 1, kHigh = 2;

const DesignCase kBandCases[] = {
    // 1 kHz, Q 0.7, 48 kHz.
    {"peak +6",
     filterdesign_peak,
     48000,
     {10000, 60, 7, kPeak},
     {973768466, 582439370, 399731705, 4, -445300162, -973768465}},
    {"low shelf +6",
     filterdesign_shelving,
     48000,
     {10000, 60, 7, kLow},
     {121825478, 69709725, 53690104, 32, -55767840, -121302354}},
    {"high shelf +6",
     filterdesign_shelving,
     48000,
     {10000, 60, 7, kHigh},
     {121825478, 130333878, 114314258, 32, -55767840, -243596908}},
    {"peak -6",
     filterdesign_peak,
     48000,
     {10000, -60, 7, kPeak},
     {897583494, 494867605, 410461101, 4, -368457793, -897583493}},
    {"low shelf -6",
     filterdesign_shelving,
     48000,
     {10000, -60, 7, kLow},
     {116776580, 64605041, 53687151, 32, -51686933, -117280185}},
    {"high shelf -6",
     filterdesign_shelving,
     48000,
     {10000, -60, 7, kHigh},
     {125427955, 34554328, 28714840, 32, -58860367, -62727891}},
    {"peak 0",
     filterdesign_peak,
     48000,
     {10000, 0, 7, kPeak},
     {973768466, 536870912, 445300163, 4, -445300162, -973768465}},
    {"low shelf 0",
     filterdesign_shelving,
     48000,
     {10000, 0, 7, kLow},
     {121825478, 67108864, 55767841, 32, -55767840, -121825477}},
    {"high shelf 0",
     filterdesign_shelving,
     48000,
     {10000, 0, 7, kHigh},
     {121825478, 67108864, 55767841, 32, -55767840, -121825477}},
    // fc 0: K = 0.
    {"peak fc 0",
     filterdesign_peak,
     48000,
     {0, 60, 7, kPeak},
     {1073741824, 536870912, 536870912, 4, -536870911, -1073741823}},
    {"low shelf fc 0",
     filterdesign_shelving,
     48000,
     {0, 60, 7, kLow},
     {134217728, 67108864, 67108864, 32, -67108863, -134217727}},
    // +24 dB peak with Q 0.1 saturates b0 and b2.
    {"peak +24 saturated",
     filterdesign_peak,
     48000,
     {10000, 240, 1, kPeak},
     {644158222, 2147483647, -2147483648, 4, -112845725, -644158221}},
    // Degenerate settings give all-zero words with the scale written.
    {"peak rate 0", filterdesign_peak, 0, {10000, 60, 7, kPeak}, {0, 0, 0, 4, 0, 0}},
    {"peak rate 0 fc 0", filterdesign_peak, 0, {0, 60, 7, kPeak}, {0, 0, 0, 4, 0, 0}},
    {"shelf rate 0", filterdesign_shelving, 0, {10000, -60, 7, kHigh}, {0, 0, 0, 32, 0, 0}},
    {"peak q 0", filterdesign_peak, 48000, {10000, 60, 0, kPeak}, {0, 0, 0, 4, 0, 0}},
    // The shelf ignores q, and every type but 1 is a high shelf.
    {"shelf type 0 is high",
     filterdesign_shelving,
     48000,
     {10000, 60, 99, kPeak},
     {121825478, 130333878, 114314258, 32, -55767840, -243596908}},
    {"shelf type 3 is high",
     filterdesign_shelving,
     48000,
     {10000, -60, 1, 3},
     {125427955, 34554328, 28714840, 32, -58860367, -62727891}},
    // Crossover, Q15 words, scale 2.
    {"lowpass 1 kHz",
     filterdesign_crossover,
     48000,
     {10000, 0, 0, 3},
     {29743, 64, 64, 2, -13614, 128}},
    {"highpass 1 kHz",
     filterdesign_crossover,
     48000,
     {10000, 0, 0, 4},
     {29743, 14935, 14935, 2, -13614, -29870}},
    {"highpass ignores gain and q",
     filterdesign_crossover,
     48000,
     {10000, -120, 33, 1},
     {29743, 14935, 14935, 2, -13614, -29870}},
    {"lowpass fc 0 wraps neg_a1",
     filterdesign_crossover,
     48000,
     {0, 0, 0, 3},
     {-32768, 0, 0, 2, -16383, 0}},
    {"highpass fc 0",
     filterdesign_crossover,
     48000,
     {0, 0, 0, 0},
     {-32768, 16384, 16384, 2, -16383, -32767}},
    {"lowpass at Nyquist wraps b1",
     filterdesign_crossover,
     48000,
     {240000, 0, 0, 3},
     {-32767, 16384, 16384, 2, -16383, -32768}},
    {"crossover rate 0", filterdesign_crossover, 0, {10000, 0, 0, 3}, {0, 0, 0, 2, 0, 0}},
};

class BandDesign : public ::testing::TestWithParam<DesignCase> {};

TEST_P(BandDesign, GivesTheWorkedWords) {
    const DesignCase &c = GetParam();
    peq_coef coef;
    std::memset(&coef, 0x77, sizeof coef);
    const int32_t result = c.design(c.rate, &c.band, &coef);
    EXPECT_EQ(words(coef), c.expected) << c.name;
    EXPECT_EQ(result, c.expected[3]) << "a design returns the scale it stored";
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, BandDesign, ::testing::ValuesIn(kBandCases),
                         [](const auto &p) {
                             std::string n;
                             for (const char ch : std::string(p.param.name)) {
                                 if (ch == '+')
                                     n += "plus";
                                 else if (ch == '-')
                                     n += "minus";
                                 else
                                     n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return n;
                         });

TEST(GenerateCoef, DispatchesByTypeAndLeavesOtherTypesAlone) {
    const peq_band peak{10000, 60, 7, 0}, low{10000, 60, 7, 1}, high{10000, 60, 7, 2};
    peq_coef a, b;
    EXPECT_EQ(generate_coef(48000, &peak, &a), 4);
    filterdesign_peak(48000, &peak, &b);
    EXPECT_EQ(words(a), words(b));
    EXPECT_EQ(generate_coef(48000, &low, &a), 32);
    filterdesign_shelving(48000, &low, &b);
    EXPECT_EQ(words(a), words(b));
    EXPECT_EQ(generate_coef(48000, &high, &a), 32);
    filterdesign_shelving(48000, &high, &b);
    EXPECT_EQ(words(a), words(b));

    for (const int32_t type : {3, -1, 7}) {
        const peq_band other{10000, 60, 7, type};
        peq_coef untouched;
        std::memset(&untouched, 0x3C, sizeof untouched);
        const peq_coef before = untouched;
        EXPECT_EQ(generate_coef(44100, &other, &untouched), 44100);
        EXPECT_TRUE(peq::test::same_coef(untouched, before)) << "type " << type;
    }
}

// Two shelves that differ only in q give identical records.
TEST(ShelvingDesign, IgnoresQ) {
    for (const int32_t type : {1, 2})
        for (const int32_t gain : {-95, 0, 45}) {
            const peq_band a{31415, gain, 3, type}, b{31415, gain, 250, type};
            peq_coef ca, cb;
            filterdesign_shelving(44100, &a, &ca);
            filterdesign_shelving(44100, &b, &cb);
            EXPECT_EQ(words(ca), words(cb));
        }
}

// Gain 0 is a near-identity: b1 + neg_a1 and b2 + neg_a2 are exactly 1 and b0
// is exactly the quarter or the thirty-second.
TEST(BandDesign, GainZeroIsANearIdentity) {
    for (const int32_t fc : {320, 10000, 123456})
        for (const int32_t type : {0, 1, 2}) {
            const peq_band b{fc, 0, 7, type};
            peq_coef c;
            generate_coef(48000, &b, &c);
            EXPECT_EQ(c.b0, type == 0 ? 536870912 : 67108864);
            EXPECT_EQ(c.b1 + c.neg_a1, 1);
            EXPECT_EQ(c.b2 + c.neg_a2, 1);
        }
}

struct ConvCase {
    double in;
    int32_t q31;
};

// The Q31 conversion adds one half and truncates toward zero, saturating.
TEST(Q31Conversion, RoundsHalfUpAndSaturates) {
    const ConvCase cases[] = {
        {0.25, 536870912},         {-0.25, -536870911},          {1.0, 2147483647},
        {-1.0, -2147483647},       {-1.5, -2147483647 - 1},      {0.0, 0},
        {HUGE_VAL, 2147483647},    {-HUGE_VAL, -2147483647 - 1}, {NAN, 0},
        {std::ldexp(1.0, -32), 1}, {-std::ldexp(1.0, -32), 0},   {std::ldexp(3.0, -33), 1},
    };
    for (const ConvCase &c : cases) EXPECT_EQ(peq::design::q31_from_double(c.in), c.q31) << c.in;
}

TEST(Q15Conversion, WrapsInSixteenBits) {
    EXPECT_EQ(peq::design::q15_from_double_wrap16(0.5), 16384);
    EXPECT_EQ(peq::design::q15_from_double_wrap16(-0.5), -16383);
    EXPECT_EQ(peq::design::q15_from_double_wrap16(1.0), -32768);
    EXPECT_EQ(peq::design::q15_from_double_wrap16(-1.0), -32767);
    EXPECT_EQ(peq::design::q15_from_double_wrap16(HUGE_VAL), -1);  // low 16 bits of INT32_MAX
    EXPECT_EQ(peq::design::q15_from_double_wrap16(NAN), 0);
}

}  // namespace
