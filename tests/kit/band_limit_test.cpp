// The host kit's rule for bands a rate cannot run (peq_host_band_check):
// edge bands refused at every rate with the limit named, the limit of a
// peak against the design's denominator worked out here from its formula,
// and the library's own output after a noise burst: a band at the limit
// falls silent, one at the edge keeps a tone going.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "band_tail.hpp"
#include "peq_host.h"
#include "peq_test_support.hpp"

namespace {

const int32_t rates[] = {8000,  11025, 16000,  22050,  32000,  44100, 48000,
                         88200, 96000, 176400, 192000, 352800, 384000};

const peq_band kinds[] = {{0, -30, 10, PEQ_BAND_PEAK},
                          {0, 60, 7, PEQ_BAND_LOW_SHELF},
                          {0, -60, 7, PEQ_BAND_HIGH_SHELF},
                          {0, 120, 1, PEQ_BAND_PEAK},
                          {0, 240, 7, PEQ_BAND_HIGH_SHELF}};

std::string check(int32_t rate, const peq_band &b, int expect) {
    char msg[512] = "";
    EXPECT_EQ(peq_host_band_check(rate, &b, msg, sizeof msg), expect) << rate << " Hz, fc " << b.fc;
    return msg;
}

TEST(BandLimit, EdgeBandsAreRefusedAtEveryRateWithTheLimit) {
    for (int32_t rate : rates)
        for (peq_band b : kinds) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, type " + std::to_string(b.type) + " gain " +
                         std::to_string(b.gain));
            const int32_t limit = peq_host_band_fc_limit(rate, &b);
            ASSERT_GT(limit, 0);
            char hz[64];
            std::snprintf(hz, sizeof hz, "%.1f Hz at %d Hz", rate / 2.0, rate);
            char up_to[64];
            std::snprintf(up_to, sizeof up_to, "up to %.1f Hz", limit / 10.0);

            b.fc = rate * 5;  // half the rate
            std::string m = check(rate, b, PEQ_HOST_BAND_HALF_RATE);
            EXPECT_NE(m.find("is at or above half the sampling rate (" + std::string(hz) + ")"),
                      std::string::npos)
                << m;
            EXPECT_NE(m.find(up_to), std::string::npos) << m;

            b.fc = rate * 5 - 1;  // 0.1 Hz below it
            m = check(rate, b, PEQ_HOST_BAND_RINGS);
            EXPECT_NE(m.find("is too close to half the sampling rate (" + std::string(hz) + ")"),
                      std::string::npos)
                << m;
            EXPECT_NE(m.find(up_to), std::string::npos) << m;
            EXPECT_NE(m.find("move it below, or run the stream at a higher rate"),
                      std::string::npos)
                << m;

            b.fc = limit;
            check(rate, b, PEQ_HOST_BAND_OK);
            b.fc = limit + 1;
            check(rate, b, PEQ_HOST_BAND_RINGS);
            // Sensible bands keep most of the band: above 0.46 of the rate.
            EXPECT_GT(limit / 10.0 / rate, 0.46);
        }
}

TEST(BandLimit, APeaksLimitIsWhereItsDenominatorSumReachesTheRatio) {
    // A peak's words hold a / (4 a0); at half the rate the denominator is
    // (a0 - a1 + a2) / a0 = 4 / a0 with a0 = K^2 + 1 + K / Q (a boost), so
    // scale / d = a0, and the limit is where a0 reaches the ratio.
    for (double q : {0.5, 0.7, 2.0, 10.0})
        for (int32_t rate : {44100, 96000, 384000}) {
            const double r = PEQ_HOST_RING_RATIO;
            const double k = (-1.0 / q + std::sqrt(1.0 / (q * q) - 4.0 * (1.0 - r))) / 2.0;
            const double want_hz = rate * std::atan(k) / 3.1415926;
            const peq_band b{0, 30, static_cast<int32_t>(std::lround(q * 10)), PEQ_BAND_PEAK};
            EXPECT_NEAR(peq_host_band_fc_limit(rate, &b) / 10.0, want_hz, 1e-5 * rate)
                << q << " at " << rate;
        }
}

TEST(BandLimit, ScenesAndBandsOfTheRecordAreChecked) {
    peq_frame_params p = peq::test::make_params(nullptr, nullptr, 256, 2);
    p.band_count[0] = 1;
    p.band_count[1] = 2;
    p.bands[0][0] = peq::test::band(10000, 60, 7, PEQ_BAND_PEAK);
    p.bands[1][0] = peq::test::band(300, 60, 7, PEQ_BAND_LOW_SHELF);
    p.bands[1][1] = peq::test::band(300000, 60, 7, PEQ_BAND_HIGH_SHELF);
    char msg[512];
    EXPECT_EQ(peq_host_record_check(48000, &p, msg, sizeof msg), PEQ_HOST_BAND_HALF_RATE);
    EXPECT_EQ(std::string(msg).rfind("group 2 band 2: frequency 30000.0 Hz is at or above", 0), 0u)
        << msg;
    EXPECT_EQ(peq_host_record_check(96000, &p, msg, sizeof msg), PEQ_HOST_BAND_OK);
    p.scene_select = 5;  // a scene replaces the custom groups
    EXPECT_EQ(peq_host_record_check(48000, &p, msg, sizeof msg), PEQ_HOST_BAND_OK);
}

template <typename S>
peq::test::BandTail after_burst(int32_t rate, const peq_band &band, double seconds) {
    const peq::test::BandTail t = peq::test::band_tail<S>(rate, band, seconds);
    EXPECT_TRUE(t.ok);
    return t;
}

TEST(BandLimit, ABandAtTheLimitFallsSilentOneAtTheEdgeKeepsATone) {
    const peq_band shapes[] = {{0, 30, 7, PEQ_BAND_PEAK},
                               {0, -30, 10, PEQ_BAND_PEAK},
                               {0, 0, 20, PEQ_BAND_PEAK},
                               {0, 60, 7, PEQ_BAND_LOW_SHELF},
                               {0, -60, 7, PEQ_BAND_HIGH_SHELF}};
    for (int32_t rate : {44100, 192000})
        for (peq_band b : shapes) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, type " + std::to_string(b.type) + " gain " +
                         std::to_string(b.gain));
            b.fc = peq_host_band_fc_limit(rate, &b);
            // Below -110 dBFS on the 32-bit path; on the 16-bit path no more
            // than the output's own last bit.
            EXPECT_LT(after_burst<int32_t>(rate, b, 0.5).ac_dbfs, -110.0);
            EXPECT_LT(after_burst<int16_t>(rate, b, 0.5).ac_dbfs, -90.3);
        }
    // 0.1 Hz below half the rate the tone stays: measured -96 dBFS on the
    // 32-bit path and -49 dBFS on the 16-bit one.
    const peq_band issue{239999, -30, 10, PEQ_BAND_PEAK};  // 23999.9 Hz at 48 kHz
    EXPECT_GT(after_burst<int32_t>(48000, issue, 1.0).ac_dbfs, -100.0);
    EXPECT_GT(after_burst<int16_t>(48000, issue, 1.0).ac_dbfs, -70.0);
}

TEST(BandLimit, LowBandsThatHoldAToneOrLatchAreRefusedFromTheirFloorUp) {
    // A peak of Q 30 at 20 Hz at 384 kHz: its poles sit so close to the unit
    // circle that a tone at 20 Hz stays (-68 dBFS measured).
    peq_band narrow{200, 30, 300, PEQ_BAND_PEAK};
    std::string m = check(384000, narrow, PEQ_HOST_BAND_RESONATES);
    const int32_t narrow_floor = peq_host_band_fc_floor(384000, &narrow);
    char from[64];
    std::snprintf(from, sizeof from, "accepted from %.1f Hz up to", narrow_floor / 10.0);
    EXPECT_NE(m.find(from), std::string::npos) << m;
    EXPECT_NE(m.find("give it a lower Q or a higher frequency"), std::string::npos) << m;
    EXPECT_GT(after_burst<int32_t>(384000, narrow, 20.0).ac_dbfs, -90.0);
    narrow.fc = narrow_floor;
    check(384000, narrow, PEQ_HOST_BAND_OK);
    EXPECT_LT(after_burst<int32_t>(384000, narrow, 20.0).ac_dbfs, -94.0);

    // A high shelf of -60 dB at 50 Hz at 192 kHz: the words leave its pole at
    // z = +1 itself, and after loud audio the output stays at full scale.
    peq_band latch{500, -600, 7, PEQ_BAND_HIGH_SHELF};
    m = check(192000, latch, PEQ_HOST_BAND_LATCHES);
    EXPECT_NE(m.find("the library's output would stay at a constant, up to full scale"),
              std::string::npos)
        << m;
    EXPECT_GT(std::fabs(after_burst<int32_t>(192000, latch, 1.0).mean), 0.99 * 2147483648.0);
    latch.fc = peq_host_band_fc_floor(192000, &latch);
    check(192000, latch, PEQ_HOST_BAND_OK);
    EXPECT_LT(std::fabs(after_burst<int32_t>(192000, latch, 1.0).mean), 0.001 * 2147483648.0);
}

TEST(BandLimit, LowBandsAreAcceptedAndDecayToAConstant) {
    // Poles next to z = +1 leave a constant (a DC offset of a few LSB of 16
    // bits at most), not a tone.
    for (int32_t rate : {48000, 96000}) {
        const peq_band low{300, 60, 7, PEQ_BAND_LOW_SHELF};
        check(rate, low, PEQ_HOST_BAND_OK);
        const auto t = after_burst<int32_t>(rate, low, 2.0);
        EXPECT_LT(t.ac_dbfs, -140.0);
        EXPECT_LT(std::fabs(t.mean) / 2147483648.0, std::pow(10.0, -78.0 / 20));
    }
}

}  // namespace
