// The designs and the window builder against the golden records, which
// tests/golden/gen_design_golden computed from MPFR's correctly rounded tan,
// pow, sin and cos: every word bit for bit, on every target. The function
// records check tan, sin, cos and 10^y themselves at the arguments hardest
// to round, where the slow paths decide.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "peq_predict/crmath/crmath.hpp"
#include "golden_file.hpp"
#include "peq_test_support.hpp"

namespace {

const peq::test::GoldenFile &golden() {
    static const peq::test::GoldenFile g = peq::test::read_golden_file(PEQ_GOLDEN_FILE);
    return g;
}

double from_bits(uint64_t b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

uint64_t to_bits(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

std::string words(const peq_coef &c) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d %d %d %d %d %d", c.neg_a1, c.b0, c.b2, c.scale, c.neg_a2,
                  c.b1);
    return buf;
}

std::string words(const peq::test::GoldenDesign &d) {
    const peq_coef c{d.words[0], d.words[1], d.words[2], d.words[3], d.words[4], d.words[5]};
    return words(c);
}

TEST(GoldenRecords, BandsGiveTheReferenceWords) {
    ASSERT_GE(golden().band.size(), 2000u) << "golden file missing or short: " << PEQ_GOLDEN_FILE;
    int mismatches = 0;
    for (const auto &r : golden().band) {
        const peq_band band{r.fc, r.gain, r.q, r.type};
        peq_coef coef;
        std::memset(&coef, 0x5A, sizeof coef);
        generate_coef(r.rate, &band, &coef);
        if (words(coef) != words(r) && ++mismatches <= 10)
            ADD_FAILURE() << "rate " << r.rate << " fc " << r.fc << " gain " << r.gain << " q "
                          << r.q << " type " << r.type << ": " << words(coef) << ", golden "
                          << words(r);
    }
    EXPECT_EQ(mismatches, 0) << "of " << golden().band.size();
}

TEST(GoldenRecords, CrossoversGiveTheReferenceWords) {
    ASSERT_GE(golden().xover.size(), 500u);
    int mismatches = 0;
    for (const auto &r : golden().xover) {
        const peq_band band{r.fc, 0, 0, r.type};
        peq_coef coef;
        filterdesign_crossover(r.rate, &band, &coef);
        if (words(coef) != words(r) && ++mismatches <= 10)
            ADD_FAILURE() << "rate " << r.rate << " fc " << r.fc << " type " << r.type << ": "
                          << words(coef) << ", golden " << words(r);
    }
    EXPECT_EQ(mismatches, 0) << "of " << golden().xover.size();
}

TEST(GoldenRecords, WindowTablesGiveTheReferenceWeights) {
    ASSERT_GE(golden().window.size(), 10u);
    for (const auto &r : golden().window) {  // N, w(1) .. w(N)
        const int32_t n = r[0];
        peq::test::Instance inst;
        inst.ctrl().frame_len = n;
        hanning_window_generate(inst.get());
        int mismatches = 0;
        for (int32_t i = 1; i <= n; ++i) {
            const auto w = static_cast<int16_t>(r[static_cast<size_t>(i)]);
            if (inst->window_tab[i - 1].rise != w || inst->window_tab[n - i].fall != w)
                ++mismatches;
        }
        EXPECT_EQ(mismatches, 0) << "N = " << n;
    }
}

TEST(GoldenRecords, FunctionValuesAreTheCorrectlyRoundedOnes) {
    ASSERT_GE(golden().value.size(), 1500u);
    int mismatches = 0, platform_differs = 0;
    for (const auto &r : golden().value) {
        const double x = from_bits(r.arg), want = from_bits(r.result);
        double got = 0, platform = 0;
        if (std::string(r.name()) == "tan")
            got = peq::crmath::cr_tan(x), platform = std::tan(x);
        else if (std::string(r.name()) == "sin")
            got = peq::crmath::cr_sin(x), platform = std::sin(x);
        else if (std::string(r.name()) == "cos")
            got = peq::crmath::cr_cos(x), platform = std::cos(x);
        else if (std::string(r.name()) == "exp10")
            got = peq::crmath::cr_exp10(x), platform = std::pow(10.0, x);
        else
            ADD_FAILURE() << "unknown function " << r.name();
        const bool same = std::isnan(want) ? std::isnan(got) : to_bits(got) == r.result;
        const bool platform_same =
            std::isnan(want) ? std::isnan(platform) : to_bits(platform) == r.result;
        if (!platform_same) ++platform_differs;
        if (!same && ++mismatches <= 10)
            ADD_FAILURE() << r.name() << "(" << std::hexfloat << x << ") = " << got << ", golden "
                          << want << std::defaultfloat;
    }
    EXPECT_EQ(mismatches, 0) << "of " << golden().value.size();
    // Not a condition: how often the C library in use is not correctly
    // rounded at these arguments.
    std::printf("[ info ] the C library differs from the golden values at %d of %zu arguments\n",
                platform_differs, golden().value.size());
}

// The fixed-point fast paths of tan and 10^y round every value they can and
// hand the others to the slow paths: at the searched arguments, closer to a
// midpoint than the rounding margin, and at 10^23, a midpoint itself, they
// decline; wherever they decide, they give the golden value.
TEST(GoldenRecords, FastPathsHandTheHardestValuesToTheSlowPaths) {
    namespace detail = peq::crmath::detail;
    int declined_tan = 0, declined_exp10 = 0, mismatches = 0;
    for (const auto &r : golden().value) {
        const double x = from_bits(r.arg);
        detail::Fixed a{};
        int bound = 0;
        if (std::string(r.name()) == "tan" && std::isfinite(x) && std::fabs(x) >= 0x1p-27) {
            a = detail::tan_fast(x);
            bound = detail::kTanBound;
        } else if (std::string(r.name()) == "exp10" && std::fabs(x) >= 0x1p-56 && x > -324 &&
                   x < 309) {
            a = detail::exp10_fast(x);
            bound = detail::kExp10Bound;
        } else {
            continue;
        }
        double out;
        if (!a.ok) continue;  // beyond the fast path: |x| >= 2^31 or x too near k pi/2
        if (peq::crmath::fx::round_fixed(a.m, a.e, a.neg, bound, out)) {
            if (to_bits(out) != r.result && ++mismatches <= 10)
                ADD_FAILURE() << r.name() << "(" << std::hexfloat << x << "): fast " << out
                              << ", golden " << from_bits(r.result) << std::defaultfloat;
        } else {
            ++(std::string(r.name()) == "tan" ? declined_tan : declined_exp10);
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GE(declined_tan, 6);    // the six searched design arguments
    EXPECT_GE(declined_exp10, 6);  // the five searched arguments and 23
    std::printf("[ info ] handed to the slow paths: tan %d, 10^y %d\n", declined_tan,
                declined_exp10);
}

}  // namespace
