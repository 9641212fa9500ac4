// Imported filters against the audio EQ cookbook: the record values the
// reader chooses, through the coefficient words the library designs from
// them, must follow the cookbook filter the line describes (written out in
// cookbook_reference.hpp from the published formulas) within the residual
// the reader reports, and that residual must be small.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cookbook_reference.hpp"
#include "peq_settings/settings.hpp"

namespace {

using peq::test::CookbookRef;

struct Case {
    const char *line;  // after "Filter 1: "
    CookbookRef ref;
    double bound_db;  // the residual the reader may report at most
};

// Equalizer APO's shelf rules, written out here from their description: a
// shelf given neither Q nor slope has S 0.9 and its midpoint at Fc; a slope
// after the type is S = dB / 12; LS and HS given a Q or a slope take Fc as
// the corner, the midpoint lying 10^(|g| / (80 S)) above it (LS) or below it
// (HS) in plain Hz, with S = 1 / ((1/Q^2 - 2) / (A + 1/A) + 1), A = 10^(g/40).
constexpr double apo_default_slope = 0.9;

double apo_slope_of_q(double q, double gain_db) {
    const double a = std::pow(10.0, gain_db / 40.0);
    return 1.0 / ((1.0 / (q * q) - 2.0) / (a + 1.0 / a) + 1.0);
}

double corner_to_mid(double corner, double gain_db, double slope, bool low) {
    const double k = std::pow(10.0, std::fabs(gain_db) / (80.0 * slope));
    return low ? corner * k : corner / k;
}

const std::vector<Case> &cases() {
    constexpr auto ls = CookbookRef::low_shelf, hs = CookbookRef::high_shelf;
    constexpr double s09 = apo_default_slope;
    static const std::vector<Case> c = {
        {"ON PK Fc 1000 Hz Gain 6 dB Q 1", {CookbookRef::peak, 1000, 6, 1.0}, 0.1},
        {"ON PK Fc 1000 Hz Gain -6 dB Q 1.41", {CookbookRef::peak, 1000, -6, 1.41}, 0.1},
        {"ON PK Fc 63 Hz Gain -5 dB Q 4", {CookbookRef::peak, 63, -5, 4.0}, 0.1},
        {"ON PK Fc 21 Hz Gain 6.7 dB Q 1.1", {CookbookRef::peak, 21, 6.7, 1.1}, 0.1},
        {"ON PK Fc 180 Hz Gain -3.2 dB Q 0.61", {CookbookRef::peak, 180, -3.2, 0.61}, 0.1},
        {"ON PK Fc 3000 Hz Gain -12 dB Q 8", {CookbookRef::peak, 3000, -12, 8.0}, 0.1},
        {"ON PK Fc 12000 Hz Gain 12 dB Q 0.5", {CookbookRef::peak, 12000, 12, 0.5}, 0.1},
        {"ON Modal Fc 220 Hz Gain -2 dB Q 8", {CookbookRef::peak, 220, -2, 8.0}, 0.1},
        {"ON PEQ Fc 6000 Hz Gain -3.5 dB BW Oct 0.5", {CookbookRef::peak, 6000, -3.5, 0, 0.5}, 0.1},
        {"ON PK Fc 150 Hz Gain 4 dB BW Oct 2", {CookbookRef::peak, 150, 4, 0, 2.0}, 0.1},
        // REW's thousands separator: five or more characters, '.' (or ',')
        // fourth from the end.
        {"ON PK Fc 1.234 Hz Gain 3 dB Q 1", {CookbookRef::peak, 1234, 3, 1.0}, 0.1},
        {"ON PK Fc 2,500 Hz Gain -3 dB Q 2", {CookbookRef::peak, 2500, -3, 2.0}, 0.1},
        {"ON PK Fc 100.5 Hz Gain -3 dB Q 2", {CookbookRef::peak, 100.5, -3, 2.0}, 0.1},
        // Shelves given a Q or a slope of S 1: the library's own shape.
        {"ON LSC Fc 105 Hz Gain 5.5 dB Q 0.70", {ls, 105, 5.5, 0.70}, 0.1},
        {"ON LSC 12dB Fc 300 Hz Gain -9 dB", {ls, 300, -9, 0, 0, 1.0}, 0.1},
        {"ON HSC Fc 10000 Hz Gain -2.3 dB Q 0.70", {hs, 10000, -2.3, 0.70}, 0.1},
        {"ON HS 12dB Fc 4000 Hz Gain 6 dB",
         {hs, corner_to_mid(4000, 6, 1.0, false), 6, 0, 0, 1.0},
         0.1},
        {"ON LS 12 dB Fc 60 Hz Gain -8 dB",
         {ls, corner_to_mid(60, -8, 1.0, true), -8, 0, 0, 1.0},
         0.1},
        // Neither Q nor slope: S 0.9 at the midpoint Fc, whatever the type.
        {"ON LSC Fc 100 Hz Gain 6 dB", {ls, 100, 6, 0, 0, s09}, 0.5},
        {"ON LSC Fc 30 Hz Gain -12 dB", {ls, 30, -12, 0, 0, s09}, 0.5},
        {"ON HSC Fc 5000 Hz Gain -12 dB", {hs, 5000, -12, 0, 0, s09}, 0.5},
        {"ON HSC Fc 15000 Hz Gain 12 dB", {hs, 15000, 12, 0, 0, s09}, 0.5},
        {"ON LS Fc 80 Hz Gain 3 dB", {ls, 80, 3, 0, 0, s09}, 0.5},
        {"ON LS Fc 300 Hz Gain 5.0 dB", {ls, 300, 5, 0, 0, s09}, 0.5},
        {"ON LS Fc 300 Hz Gain 10 dB", {ls, 300, 10, 0, 0, s09}, 0.5},
        {"ON HS Fc 4000 Hz Gain -6 dB", {hs, 4000, -6, 0, 0, s09}, 0.5},
        {"ON HS Fc 15000 Hz Gain -12 dB", {hs, 15000, -12, 0, 0, s09}, 0.5},
        // Other slopes and Qs, fitted: LS and HS by their corner.
        {"ON LS 6dB Fc 100 Hz Gain 3 dB",
         {ls, corner_to_mid(100, 3, 0.5, true), 3, 0, 0, 0.5},
         0.5},
        {"ON HSC 10.8 dB Fc 4000 Hz Gain -4 dB", {hs, 4000, -4, 0, 0, 0.9}, 0.5},
        {"ON LSC 9dB Fc 200 Hz Gain 3 dB", {ls, 200, 3, 0, 0, 0.75}, 0.5},
        {"ON HS Fc 8000 Hz Gain -1.5 dB Q 1",
         {hs, corner_to_mid(8000, -1.5, apo_slope_of_q(1.0, -1.5), false), -1.5, 1.0},
         0.5},
        {"ON LS Fc 80 Hz Gain 3 dB Q 0.9",
         {ls, corner_to_mid(80, 3, apo_slope_of_q(0.9, 3), true), 3, 0.9},
         0.5},
        {"ON HS Fc 2000 Hz Gain 4 dB Q 0.6",
         {hs, corner_to_mid(2000, 4, apo_slope_of_q(0.6, 4), false), 4, 0.6},
         0.5},
    };
    return c;
}

class Conversion : public testing::TestWithParam<int> {};

TEST_P(Conversion, RecordWordsFollowTheCookbookFilterWithinTheReportedResidual) {
    const int fs = GetParam();
    for (const auto &c : cases()) {
        SCOPED_TRACE(c.line);
        const auto r =
            peq_settings::read_import(std::string("Filter 1: ") + c.line + "\n", "case.txt", fs);
        ASSERT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0].str());
        ASSERT_EQ(r.settings.groups.size(), 1u);
        ASSERT_EQ(r.settings.groups[0].bands.size(), 1u);
        const auto &band = r.settings.groups[0].bands[0];
        const peq_band rec = peq_settings::to_record_band(band);
        std::vector<double> freqs = peq::test::judged_frequencies(fs);
        for (int k = -40; k <= 40; ++k) freqs.push_back(c.ref.f0 * std::pow(2.0, k / 80.0));
        double worst = 0, at = 0;
        for (double f : freqs) {
            if (f < 20 || f > std::min(20000.0, 0.45 * fs)) continue;
            const double e =
                std::fabs(peq::test::words_db(rec, fs, f) - peq::test::cookbook_db(c.ref, fs, f));
            if (e > worst) worst = e, at = f;
        }
        EXPECT_LE(worst, band.residual_db + 0.01) << "at " << at << " Hz";
        EXPECT_LE(band.residual_db, c.bound_db);
        // The reader warns exactly when the residual is above 0.1 dB.
        bool warned = false;
        for (const auto &w : r.warnings)
            warned |= w.message.find("reproduced within") != std::string::npos;
        EXPECT_EQ(warned, band.residual_db > 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, Conversion, testing::Values(44100, 48000, 96000));

// The cases the library's own designs get wrong when read directly: the
// shelf's midpoint carries half its gain.
TEST(Conversion, ShelfMidpointsCarryHalfTheGain) {
    struct Mid {
        const char *line;
        double f, want_db;
    };
    for (const Mid &m : {Mid{"Filter: ON LSC Fc 100 Hz Gain 6 dB", 100, 3.0},
                         Mid{"Filter: ON HSC Fc 5000 Hz Gain -12 dB", 5000, -6.0},
                         Mid{"Filter: ON LSC Fc 2000 Hz Gain -10 dB", 2000, -5.0}}) {
        SCOPED_TRACE(m.line);
        const auto r = peq_settings::read_import(m.line, "mid.txt", 48000);
        ASSERT_TRUE(r.ok());
        const peq_band rec = peq_settings::to_record_band(r.settings.groups[0].bands[0]);
        EXPECT_NEAR(peq::test::words_db(rec, 48000, m.f), m.want_db, 0.05);
    }
}

// A realistic AutoEQ file: every band and the whole chain, at two rates.
TEST(Conversion, AutoEqChainFollowsItsCookbookCurve) {
    const std::vector<CookbookRef> ref = {
        {CookbookRef::low_shelf, 105, 5.5, 0.70}, {CookbookRef::peak, 180, -3.2, 0.61},
        {CookbookRef::peak, 1330, 2.4, 1.41},     {CookbookRef::peak, 2990, -4.1, 2.07},
        {CookbookRef::peak, 4560, 3.6, 3.30},     {CookbookRef::peak, 6100, -2.6, 4.58},
        {CookbookRef::peak, 8020, 1.9, 1.22},     {CookbookRef::peak, 9750, -1.2, 5.00},
        {CookbookRef::peak, 12400, 0.9, 2.90},    {CookbookRef::high_shelf, 10000, -2.3, 0.70}};
    for (int fs : {44100, 48000}) {
        SCOPED_TRACE(fs);
        const auto r = peq_settings::read_settings_file(
            PEQ_TOOL_FIXTURES "/autoeq_ParametricEQ.txt", peq_settings::FileKind::import, fs);
        ASSERT_TRUE(r.ok());
        const auto &g = r.settings.groups.at(0);
        ASSERT_EQ(g.bands.size(), ref.size());
        double worst = 0;
        for (double f : peq::test::judged_frequencies(fs)) {
            double ours = 0, theirs = 0;
            for (size_t k = 0; k < ref.size(); ++k) {
                ours += peq::test::words_db(peq_settings::to_record_band(g.bands[k]), fs, f);
                theirs += peq::test::cookbook_db(ref[k], fs, f);
            }
            worst = std::max(worst, std::fabs(ours - theirs));
        }
        EXPECT_LE(worst, g.residual_db + 0.01);
        EXPECT_LE(g.residual_db, 0.1);
    }
}

// The JSON config keeps the library's definitions unless it says otherwise;
// "definition": "cookbook" converts as the import does.
TEST(Conversion, JsonConfigDefinitions) {
    const char *library =
        R"({"groups": [{"bands": [{"type": "peak", "freq_hz": 1000, "gain_db": 6, "q": 1}]}]})";
    const char *cookbook =
        R"({"definition": "cookbook", "groups": [{"bands": [{"type": "peak", "freq_hz": 1000, "gain_db": 6, "q": 1},
            {"type": "lowshelf", "freq_hz": 100, "gain_db": 6}]}]})";
    const auto a = peq_settings::read_config(library, "library.json");
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(peq_settings::to_record_band(a.settings.groups[0].bands[0]).q, 10);
    const auto b = peq_settings::read_config(cookbook, "cookbook.json", 48000);
    ASSERT_TRUE(b.ok());
    const CookbookRef refs[] = {{CookbookRef::peak, 1000, 6, 1.0},
                                {CookbookRef::low_shelf, 100, 6}};
    for (int k = 0; k < 2; ++k) {
        const peq_band rec =
            peq_settings::to_record_band(b.settings.groups[0].bands[static_cast<size_t>(k)]);
        for (double f : peq::test::judged_frequencies(48000, 500))
            EXPECT_NEAR(peq::test::words_db(rec, 48000, f),
                        peq::test::cookbook_db(refs[k], 48000, f), 0.05)
                << f;
    }
    const auto bad = peq_settings::read_config(R"({"definition": "rbj", "scene": 3})", "bad.json");
    ASSERT_EQ(bad.errors.size(), 1u);
    EXPECT_EQ(bad.errors[0].where.json_path, "/definition");
}

// A 0 dB filter, imported or in a cookbook config, is no band at all at any
// rate, with a note: its record would still have words of its own.
TEST(Conversion, ZeroGainFiltersAreNoBandAtAnyRate) {
    const char *types[][2] = {{"PK", "peak"}, {"LSC", "lowshelf"}, {"HSC", "highshelf"}};
    for (int fs : {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000})
        for (const auto &t : types)
            for (double f : {20.0, 1000.0, 15000.0, 0.45 * fs})
                for (double q : {0.3, 1.0, 8.0}) {
                    const std::string fq = std::to_string(f), qq = std::to_string(q);
                    SCOPED_TRACE(std::string(t[0]) + " " + fq + " Hz Q " + qq + " at " +
                                 std::to_string(fs));
                    const auto imp =
                        peq_settings::read_import("Filter 1: ON " + std::string(t[0]) + " Fc " +
                                                      fq + " Hz Gain 0 dB Q " + qq + "\n",
                                                  "z.txt", fs);
                    const auto cfg = peq_settings::read_config(
                        R"({"definition": "cookbook", "groups": [{"bands": [{"type": ")" +
                            std::string(t[1]) + R"(", "freq_hz": )" + fq +
                            R"(, "gain_db": 0, "q": )" + qq + "}]}]}",
                        "z.json", fs);
                    for (const auto *r : {&imp, &cfg}) {
                        ASSERT_TRUE(r->ok()) << r->errors[0].str();
                        EXPECT_EQ(r->settings.band_total(), 0);
                        const peq_frame_params rec = peq_settings::to_record(r->settings, 2);
                        for (int g = 0; g < PEQ_MAX_GROUPS; ++g) EXPECT_EQ(rec.band_count[g], 0);
                        ASSERT_EQ(r->notes.size(), 1u);
                        EXPECT_NE(r->notes[0].message.find(
                                      "a filter of 0 dB changes nothing; no band is made for it"),
                                  std::string::npos);
                    }
                }
}

// The record search stays near the source and judges the whole band up to
// half the rate: a filter of almost no gain keeps its place, and its words
// follow the cookbook filter to half the rate, not only where people hear.
TEST(Conversion, TheSearchStaysNearTheSourceUpToHalfTheRate) {
    for (int fs : {48000, 96000, 192000, 384000})
        for (const char *line :
             {"ON PK Fc 1000 Hz Gain 0.06 dB Q 1", "ON PK Fc 10000 Hz Gain -0.06 dB Q 1",
              "ON PK Fc 1000 Hz Gain 0.1 dB Q 1", "ON PK Fc 8000 Hz Gain -0.1 dB Q 5",
              "ON HSC Fc 6000 Hz Gain 0.1 dB", "ON LSC Fc 200 Hz Gain -0.1 dB"}) {
            SCOPED_TRACE(std::string(line) + " at " + std::to_string(fs));
            const auto r =
                peq_settings::read_import(std::string("Filter 1: ") + line + "\n", "case.txt", fs);
            ASSERT_TRUE(r.ok());
            ASSERT_EQ(r.settings.band_total(), 1);
            const auto &band = r.settings.groups[0].bands[0];
            const auto &src = *band.cookbook;
            const peq_band rec = peq_settings::to_record_band(band);
            EXPECT_GT(rec.fc / 10.0, src.freq_hz / 2.5);
            EXPECT_LT(rec.fc / 10.0, src.freq_hz * 2.5);
            // (Q 5 for a source of Q 1 once: the record's 0.1 dB next to
            // 0.06 dB made any narrower peak look better.)
            if (src.type == peq_settings::BandType::peak) {
                EXPECT_GT(rec.q / 10.0, src.width_value / 2.5);
                EXPECT_LT(rec.q / 10.0, src.width_value * 2.5);
            }
            CookbookRef ref{src.type == peq_settings::BandType::peak ? CookbookRef::peak
                            : src.type == peq_settings::BandType::low_shelf
                                ? CookbookRef::low_shelf
                                : CookbookRef::high_shelf,
                            src.freq_hz, src.gain_db};
            (src.width == peq_settings::CookbookFilter::Width::slope ? ref.slope : ref.q) =
                src.width_value;
            double worst = 0;
            for (int k = 0; k <= 400; ++k) {
                const double f = 20.0 * std::pow(fs / 2.0 / 20.0, k / 400.0);
                worst = std::max(worst, std::fabs(peq::test::words_db(rec, fs, f) -
                                                  peq::test::cookbook_db(ref, fs, f)));
            }
            EXPECT_LT(worst, 0.05);
        }
}

// Shelves the library cannot follow within 0.5 dB are refused, naming the line.
TEST(Conversion, UnfollowableShelvesAreErrorsNamingTheLine) {
    const auto r = peq_settings::read_import(
        "Preamp: -3 dB\nFilter 1: ON HSC Fc 3000 Hz Gain 6 dB Q 2\n", "q2.txt");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].where.line, 2);
    EXPECT_NE(r.errors[0].message.find("above the 0.50 dB accepted"), std::string::npos)
        << r.errors[0].str();
}

}  // namespace
