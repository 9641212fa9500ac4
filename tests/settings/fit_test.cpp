// Target curves: the fitter recovers a known cookbook chain from its curve
// (within 0.2 dB from 20 Hz to 20 kHz, measured on the library's coefficient
// words), and target files are read in the forms users have.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "cookbook_reference.hpp"
#include "peq_host.h"
#include "peq_settings/target.hpp"

namespace {

using peq::test::CookbookRef;

double chain_db(const std::vector<CookbookRef> &chain, double fs, double f) {
    double d = 0;
    for (const auto &c : chain) d += peq::test::cookbook_db(c, fs, f);
    return d;
}

double words_chain_db(const std::vector<peq_band> &bands, int fs, double f) {
    double d = 0;
    for (const auto &b : bands) d += peq::test::words_db(b, fs, f);
    return d;
}

struct Chain {
    const char *name;
    std::vector<CookbookRef> filters;
};

// AutoEQ-style corrections of ten filters: shelves at both ends, peaks of
// Q 0.6 to 5 that overlap.
const Chain chains[] = {
    {"headphone",
     {{CookbookRef::low_shelf, 105, 5.5, 0.70},
      {CookbookRef::peak, 180, -3.2, 0.61},
      {CookbookRef::peak, 1330, 2.4, 1.41},
      {CookbookRef::peak, 2990, -4.1, 2.07},
      {CookbookRef::peak, 4560, 3.6, 3.30},
      {CookbookRef::peak, 6100, -2.6, 4.58},
      {CookbookRef::peak, 8020, 1.9, 1.22},
      {CookbookRef::peak, 9750, -1.2, 5.00},
      {CookbookRef::peak, 12400, 0.9, 2.90},
      {CookbookRef::high_shelf, 10000, -2.3, 0.70}}},
    {"room",
     {{CookbookRef::peak, 38, 4.0, 2.0},
      {CookbookRef::peak, 63, -6.0, 4.0},
      {CookbookRef::peak, 125, -3.5, 2.0},
      {CookbookRef::peak, 220, -2.0, 5.0},
      {CookbookRef::low_shelf, 300, 2.0},
      {CookbookRef::peak, 900, -1.5, 1.0},
      {CookbookRef::peak, 2500, 2.5, 0.8},
      {CookbookRef::peak, 5000, -3.0, 3.0},
      {CookbookRef::peak, 11000, 2.0, 1.5},
      {CookbookRef::high_shelf, 14000, -4.0}}},
};

TEST(Fit, RecoversKnownCookbookChains) {
    for (const auto &chain : chains)
        for (int fs : {44100, 48000}) {
            SCOPED_TRACE(std::string(chain.name) + " at " + std::to_string(fs));
            const auto fit = peq_settings::fit_target(
                [&](double f) { return chain_db(chain.filters, fs, f); }, PEQ_MAX_BANDS, fs);
            ASSERT_LE(fit.bands.size(), static_cast<size_t>(PEQ_MAX_BANDS));
            double worst = 0, at = 0, sum = 0;
            const auto freqs = peq::test::judged_frequencies(fs);
            for (double f : freqs) {
                const double e =
                    std::fabs(words_chain_db(fit.bands, fs, f) - chain_db(chain.filters, fs, f));
                sum += e * e;
                if (e > worst) worst = e, at = f;
            }
            EXPECT_LE(worst, 0.2) << "at " << at << " Hz";
            // What the fitter reports is what the words give.
            EXPECT_NEAR(fit.max_error_db, worst, 0.02);
            EXPECT_NEAR(fit.rms_error_db, std::sqrt(sum / static_cast<double>(freqs.size())), 0.02);
            for (const auto &b : fit.bands)
                EXPECT_LE(std::abs(b.gain), 120) << "no band needs more than 12 dB";
        }
}

TEST(Fit, FewerBandsStillFollowTheCurve) {
    const auto &chain = chains[0].filters;
    const auto fit =
        peq_settings::fit_target([&](double f) { return chain_db(chain, 48000, f); }, 5, 48000);
    EXPECT_LE(fit.bands.size(), 5u);
    // Five bands for ten filters: far better than nothing, not exact.
    double uncorrected = 0;
    for (double f : peq::test::judged_frequencies(48000, 500))
        uncorrected = std::max(uncorrected, std::fabs(chain_db(chain, 48000, f)));
    EXPECT_LT(fit.max_error_db, uncorrected / 2);
    const auto flat = peq_settings::fit_target([](double) { return 0.0; }, 10, 48000);
    EXPECT_TRUE(flat.bands.empty());
}

// Curves the fitter can only approach with bands at the edges of what a
// rate runs: the fit keeps to bands the host kit's rule accepts at that
// rate (no tone or constant left after the audio stops). Where the curve
// can be followed it still is: the boost within 1 dB, the notch within
// half its depth (the comb cannot be followed by ten bands).
TEST(Fit, ChoosesOnlyBandsTheRateRuns) {
    std::string comb = "GraphicEQ: ";  // +-40 dB, alternating at every point
    for (int i = 0; i < 120; ++i)
        comb += (i ? "; " : "") + std::to_string(20 * std::pow(1000.0, i / 119.0)) +
                (i % 2 ? " 40" : " -40");
    peq_settings::TargetCurve comb_curve, boost_curve, notch_curve;
    std::vector<peq_settings::Diagnostic> errors;
    ASSERT_TRUE(peq_settings::parse_target(comb, "comb.txt", comb_curve, errors));
    // +18 dB below 40 Hz, flat from 50 Hz.
    ASSERT_TRUE(peq_settings::parse_target("GraphicEQ: 20 18; 40 18; 50 0; 20000 0", "boost.txt",
                                           boost_curve, errors));
    // A -30 dB notch at the top of the range of 44.1 kHz, which a band just
    // below half the rate would follow.
    ASSERT_TRUE(peq_settings::parse_target("GraphicEQ: 20 0; 19000 0; 19400 -30; 19800 0",
                                           "notch.txt", notch_curve, errors));
    struct Case {
        const char *name;
        std::function<double(double)> target;
        std::vector<int> rates;
        double within_db;  // 0: not followed
    };
    const Case cases[] = {
        {"comb", [&](double f) { return comb_curve.at(f); }, {44100, 48000, 96000, 384000}, 0.0},
        {"low boost", [&](double f) { return boost_curve.at(f); }, {48000, 192000, 384000}, 1.0},
        {"notch", [&](double f) { return notch_curve.at(f); }, {44100, 48000}, 15.0}};
    for (const auto &c : cases)
        for (int fs : c.rates) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(fs));
            const auto fit = peq_settings::fit_target(c.target, PEQ_MAX_BANDS, fs);
            EXPECT_FALSE(fit.bands.empty());
            for (const auto &b : fit.bands) {
                char message[640] = "";
                EXPECT_EQ(peq_host_band_check(fs, &b, message, sizeof message), PEQ_HOST_BAND_OK)
                    << message;
            }
            if (c.within_db == 0.0) continue;
            double worst = 0;
            for (double f : peq::test::judged_frequencies(fs))
                worst = std::max(worst, std::fabs(words_chain_db(fit.bands, fs, f) - c.target(f)));
            EXPECT_LT(worst, c.within_db);
        }
}

TEST(Fit, ReadsTargetsAsUsersHaveThem) {
    struct Form {
        const char *name, *text;
    };
    // The same three points in AutoEQ's GraphicEQ.txt, a CSV with a header,
    // and REW's text export with its '*' comments and a phase column.
    for (const Form &form :
         {Form{"GraphicEQ.txt", "\xef\xbb\xbfGraphicEQ: 20 -1.5; 1000 0; 20000 2.5\r\n"},
          Form{"target.csv", "frequency,raw\n20,-1.5\n1000,0\n20000,2.5\n"},
          Form{"rew.txt",
               "* Measurement data measured by REW\n* Freq(Hz) SPL(dB) Phase(degrees)\n"
               "20.000 -1.500 12.0\n1000.000 0.000 0.0\n20000.000 2.500 -40.0\n"}}) {
        SCOPED_TRACE(form.name);
        peq_settings::TargetCurve t;
        std::vector<peq_settings::Diagnostic> errors;
        ASSERT_TRUE(peq_settings::parse_target(form.text, form.name, t, errors))
            << (errors.empty() ? "" : errors[0].str());
        ASSERT_EQ(t.freq_hz.size(), 3u);
        EXPECT_DOUBLE_EQ(t.at(20), -1.5);
        EXPECT_DOUBLE_EQ(t.at(10), -1.5);  // held beyond the ends
        // Linear over log frequency: halfway between 20 Hz and 1 kHz.
        EXPECT_NEAR(t.at(std::sqrt(20.0 * 1000.0)), -0.75, 1e-12);
        EXPECT_DOUBLE_EQ(t.at(30000), 2.5);
    }
    peq_settings::TargetCurve t;
    std::vector<peq_settings::Diagnostic> errors;
    EXPECT_FALSE(peq_settings::parse_target("Preamp: -3 dB\n", "x.txt", t, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].str().rfind("no target curve in x.txt", 0), 0u);
    errors.clear();
    EXPECT_FALSE(peq_settings::parse_target("GraphicEQ: 20 -1; 30 x; 40 2", "g.txt", t, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].str().find("g.txt:1:1: GraphicEQ point 2"), std::string::npos)
        << errors[0].str();
}

}  // namespace
