// The automatic preamp's measure, the largest gain of the cascade the record
// runs, against the response of the library's coefficient words evaluated
// here as H(e^jw) (cookbook_reference.hpp) on a dense scan from 0 Hz to half
// the rate; and the preamp's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cookbook_reference.hpp"
#include "peq_settings/levels.hpp"

namespace {

// The largest sum of words_db over the bands: a log scan of 20000 points,
// then a linear scan of 2000 points between the best point's neighbours.
double scanned_peak(const std::vector<peq_band> &bands, int fs, double times = 1) {
    auto at = [&](double f) {
        double db = 0;
        for (const auto &b : bands) db += peq::test::words_db(b, fs, f);
        return times * db;
    };
    std::vector<double> f = {0.0};
    const int n = 20000;
    for (int i = 0; i < n; ++i) f.push_back(std::pow(fs / 2.0, i / (n - 1.0)));
    size_t best = 0;
    for (size_t i = 0; i < f.size(); ++i)
        if (at(f[i]) > at(f[best])) best = i;
    const double lo = f[best ? best - 1 : 0], hi = f[std::min(best + 1, f.size() - 1)];
    double peak = at(f[best]);
    for (int i = 0; i <= 2000; ++i) peak = std::max(peak, at(lo + (hi - lo) * i / 2000.0));
    return peak;
}

peq_band band(int32_t type, double fc, double gain, double q = 0.7) {
    peq_band b{};
    b.type = type;
    b.fc = static_cast<int32_t>(std::lround(fc * 10));
    b.gain = static_cast<int32_t>(std::lround(gain * 10));
    b.q = static_cast<int32_t>(std::lround(q * 10));
    return b;
}

peq_settings::Settings groups_of(const std::vector<std::vector<peq_band>> &groups,
                                 std::vector<int> map) {
    peq_settings::Settings s;
    for (const auto &g : groups) {
        peq_settings::Group grp;
        for (const auto &b : g) {
            peq_settings::Band x;
            x.type = static_cast<peq_settings::BandType>(b.type);
            x.freq_hz = b.fc / 10.0, x.gain_db = b.gain / 10.0, x.q = b.q / 10.0;
            grp.bands.push_back(x);
        }
        s.groups.push_back(grp);
    }
    s.channel_group = std::move(map);
    return s;
}

TEST(Levels, PeakGainIsTheWordsLargestGain) {
    struct Case {
        const char *what;
        int fs;
        std::vector<peq_band> bands;
    };
    const Case cases[] = {
        {"a peak", 48000, {band(PEQ_BAND_PEAK, 1000, 6, 2)}},
        {"peaks that overlap",
         44100,
         {band(PEQ_BAND_PEAK, 1000, 4, 0.7), band(PEQ_BAND_PEAK, 1400, 3.5, 0.9)}},
        {"a narrow peak", 96000, {band(PEQ_BAND_PEAK, 3333.3, 9.5, 40)}},
        {"a low shelf: the peak lies at 0 Hz",
         48000,
         {band(PEQ_BAND_LOW_SHELF, 50, 8), band(PEQ_BAND_PEAK, 30, -3, 1)}},
        {"a high shelf: at half the rate",
         96000,
         {band(PEQ_BAND_HIGH_SHELF, 10000, 5), band(PEQ_BAND_PEAK, 200, 2, 1)}},
        {"cuts only",
         48000,
         {band(PEQ_BAND_PEAK, 1000, -6, 2), band(PEQ_BAND_HIGH_SHELF, 8000, -4)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto s = groups_of({c.bands}, {});
        const double want = std::max(0.0, scanned_peak(c.bands, c.fs));
        EXPECT_NEAR(peq_settings::peak_gain_db(s, c.fs, 2), want, 1e-4);
        EXPECT_NEAR(peq_settings::automatic_preamp_db(s, c.fs, 2), -want, 1e-4);
    }
    // The cuts' words lie a few millionths of a dB above 0 dB somewhere.
    EXPECT_NEAR(peq_settings::automatic_preamp_db(groups_of({cases[5].bands}, {}), 48000, 2), 0,
                1e-5);
}

// Every group a channel of the stream runs counts, and only those: the
// largest of them; a group on channel 3 counts in a 3-channel stream only,
// and not when channel 3 is disabled.
TEST(Levels, PeakGainTakesTheGroupsTheStreamRuns) {
    const std::vector<peq_band> a = {band(PEQ_BAND_PEAK, 1000, 3, 1)},
                                b = {band(PEQ_BAND_PEAK, 200, 5, 2)},
                                c = {band(PEQ_BAND_LOW_SHELF, 80, 11)};
    auto s = groups_of({a, b, c}, {0, 1, 2});
    const int fs = 48000;
    EXPECT_NEAR(peq_settings::peak_gain_db(s, fs, 2), scanned_peak(b, fs), 1e-4);
    EXPECT_NEAR(peq_settings::peak_gain_db(s, fs, 3), scanned_peak(c, fs), 1e-4);
    s.channels = std::vector<int>{0, 1};
    EXPECT_NEAR(peq_settings::peak_gain_db(s, fs, 3), scanned_peak(b, fs), 1e-4);
}

// In zero-phase mode each band runs twice at the gain the tool sends, half
// the configured one to 0.1 dB: the peak of that twice.
TEST(Levels, PeakGainInZeroPhaseModeIsTheSquaredResponse) {
    std::vector<peq_band> bands = {band(PEQ_BAND_PEAK, 1000, 7, 1.5),
                                   band(PEQ_BAND_LOW_SHELF, 120, 3.3)};
    auto s = groups_of({bands}, {});
    s.zero_phase = true;
    for (auto &b : bands) b.gain = peq_settings::zero_phase_record_gain(b.gain);
    EXPECT_NEAR(peq_settings::peak_gain_db(s, 48000, 2), scanned_peak(bands, 48000, 2), 1e-4);
}

TEST(Levels, PreampTextReadsBackAsWritten) {
    struct Case {
        double db;
        int decimals;
        const char *text;
    };
    for (const Case &c :
         {Case{-6.8, 2, "-6.80"}, Case{-12.49, 2, "-12.49"}, Case{-3.1 - 2.2, 2, "-5.30"},
          Case{-6.125, 2, "-6.125"}, Case{0.0, 2, "0.00"}, Case{-0.0, 1, "0.0"},
          Case{-1e-9, 2, "0.00"}, Case{3.0, 1, "3.0"}, Case{-6.8, 0, "-6.8"}, Case{-7, 0, "-7"}}) {
        EXPECT_EQ(peq_settings::preamp_text(c.db, c.decimals), c.text) << c.db;
    }
}

}  // namespace
