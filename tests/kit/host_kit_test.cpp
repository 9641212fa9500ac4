// The host kit (hostlib/kit/peq_host.h): the zero-phase alignment on frames
// whose every sample says where it came from, priming against the sweep's
// documented frame counts, the bypass test, and zero-phase custom gains and
// channel lists worked out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "peq_host.h"
#include "peq_test_support.hpp"

namespace {

// Sample k of channel c of output frame t: t * 1000 + c * 100 + k, so that a
// sample names its frame, channel and place.
template <typename T>
struct Frames {
    peq_host_layout layout;
    std::vector<std::vector<T>> frames;

    Frames(int channels, int n, bool planar, int count)
        : layout{channels, n, sizeof(T), planar ? 1 : 0} {
        for (int t = 0; t < count; ++t) {
            std::vector<T> f(static_cast<size_t>(channels) * n);
            for (int c = 0; c < channels; ++c)
                for (int k = 0; k < n; ++k) f[index(c, k)] = static_cast<T>(t * 1000 + c * 100 + k);
            frames.push_back(f);
        }
    }
    size_t index(int c, int k) const {
        return layout.planar ? static_cast<size_t>(c) * layout.frame_len + k
                             : static_cast<size_t>(k) * layout.channel_count + c;
    }
};

template <typename T>
void check_alignment(bool planar) {
    SCOPED_TRACE(planar ? "planar" : "interleaved");
    SCOPED_TRACE(sizeof(T) * 8);
    // Four channels; the masks the library filtered each frame with.
    const uint32_t masks[] = {0x3, 0x3, 0x6, 0xF, 0x0, 0xF};
    constexpr int kChannels = 4, kLen = 5, kCount = 6;
    Frames<T> f(kChannels, kLen, planar, kCount);
    peq_host_aligner a;
    peq_host_align_start(&a, &f.layout);
    for (int t = 0; t < kCount; ++t) {
        void *whole = peq_host_align(&a, f.frames[static_cast<size_t>(t)].data(), masks[t]);
        if (t == 0) {
            EXPECT_EQ(whole, nullptr) << "nothing is whole after the first frame";
            continue;
        }
        ASSERT_EQ(whole, f.frames[static_cast<size_t>(t - 1)].data())
            << "the frame held before comes out";
        const T *w = static_cast<const T *>(whole);
        for (int c = 0; c < kChannels; ++c) {
            const bool waited = (masks[t - 1] >> c) & 1, filtered_now = (masks[t] >> c) & 1;
            for (int k = 0; k < kLen; ++k) {
                // A channel the held frame filtered gets the next frame's
                // output, or silence when the next frame no longer filters
                // it; the others keep the held frame's own samples.
                const int from = waited ? (filtered_now ? t : -1) : t - 1;
                const T want = from < 0 ? T{0} : static_cast<T>(from * 1000 + c * 100 + k);
                EXPECT_EQ(w[f.index(c, k)], want)
                    << "frame " << t - 1 << " channel " << c << " sample " << k;
            }
        }
    }
    peq_host_align_clear(&a);
    EXPECT_EQ(peq_host_align(&a, f.frames[0].data(), 0xF), nullptr) << "nothing held after a clear";
}

TEST(HostKitAlign, EachFrameGetsItsFilteredChannelsFromTheNext) {
    check_alignment<int16_t>(false);
    check_alignment<int16_t>(true);
    check_alignment<int32_t>(false);
    check_alignment<int32_t>(true);
}

TEST(HostKitAlign, MaskBitsPastTheChannelsAreIgnored) {
    Frames<int32_t> f(2, 3, false, 2);
    peq_host_aligner a;
    peq_host_align_start(&a, &f.layout);
    peq_host_align(&a, f.frames[0].data(), 0xFF);
    const auto *w = static_cast<const int32_t *>(peq_host_align(&a, f.frames[1].data(), 0x3));
    ASSERT_NE(w, nullptr);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(w[f.index(c, k)], 1000 + c * 100 + k);
}

TEST(HostKitLayout, OfARecord) {
    peq_frame_params p{};
    p.channel_count = 3;
    p.frame_len = 100;
    p.bits_per_sample = 24;  // anything but 16 is 32-bit samples
    p.planar = 7;
    const peq_host_layout l = peq_host_layout_of(&p);
    EXPECT_EQ(l.channel_count, 3);
    EXPECT_EQ(l.frame_len, 100);
    EXPECT_EQ(l.sample_bytes, 4);
    EXPECT_EQ(l.planar, 1);
    EXPECT_EQ(peq_host_frame_bytes(&l), 1200u);
    p.bits_per_sample = 16;
    EXPECT_EQ(peq_host_layout_of(&p).sample_bytes, 2);
}

// Groups of 5 and 10 bands at max_updates 3 give five bypass frames, then a
// filtered one (the conformance case sweep_5_10_max_updates_3).
peq_frame_params fifteen_bands(int32_t max_updates) {
    peq_frame_params p = peq::test::make_params(nullptr, nullptr, 64, 2, 32);
    p.channel_mask = 0x3;
    p.group_map = 0 | (1 << 3);
    p.band_count[0] = 5;
    p.band_count[1] = 10;
    for (int g = 0; g < 2; ++g)
        for (int b = 0; b < p.band_count[g]; ++b)
            p.bands[g][b] = peq::test::band(1000 + 700 * b + 31 * g, 30, 10, PEQ_BAND_PEAK);
    p.max_updates = max_updates;
    return p;
}

TEST(HostKitPrime, RunsSilentFramesUntilTheFirstFilteredOne) {
    peq::test::Instance inst;
    const peq_frame_params p = fifteen_bands(3);
    const std::vector<int32_t> silence(128);
    std::vector<int32_t> scratch(128, 77);
    peq_frame_info info{};
    const peq_host_priming r = peq_host_prime(&inst.desc, &p, silence.data(), scratch.data(), &info,
                                              PEQ_HOST_PRIMING_LIMIT);
    EXPECT_EQ(r.status, PEQ_OK);
    EXPECT_EQ(r.done, 1);
    EXPECT_EQ(r.frames, 6);
    EXPECT_FALSE(peq_host_is_bypass(&p, &info)) << "the report is the filtered frame's";
    for (int32_t v : silence) ASSERT_EQ(v, 0) << "the silence is only read";
    for (int32_t v : scratch) ASSERT_EQ(v, 0) << "silence through the filters";
}

TEST(HostKitPrime, StopsAtTheLimitWhenTheSweepNeverEnds) {
    peq::test::Instance inst;
    const peq_frame_params p =
        fifteen_bands(0);  // designs nothing: every frame stays a bypass frame
    const std::vector<int32_t> silence(128);
    std::vector<int32_t> scratch(128);
    peq_frame_info info{};
    const peq_host_priming r =
        peq_host_prime(&inst.desc, &p, silence.data(), scratch.data(), &info, 40);
    EXPECT_EQ(r.status, PEQ_OK);
    EXPECT_EQ(r.done, 0);
    EXPECT_EQ(r.frames, 40);
}

TEST(HostKitPrime, ARejectedFrameStops) {
    peq::test::Instance inst;
    peq_frame_params p = fifteen_bands(3);
    p.channel_count = 9;
    const std::vector<int32_t> silence(9 * 64);
    std::vector<int32_t> scratch(9 * 64);
    peq_frame_info info{};
    const peq_host_priming r =
        peq_host_prime(&inst.desc, &p, silence.data(), scratch.data(), &info, 10);
    EXPECT_EQ(r.status, PEQ_ERR_BAD_FRAME);
    EXPECT_EQ(r.done, 0);
    EXPECT_EQ(r.frames, 0);
}

TEST(HostKitBypass, TheFirstEnabledChannelsVolumeTells) {
    peq_frame_params p{};
    peq_frame_info info{};
    p.channel_count = 3;
    p.channel_mask = 0x6;  // channel 0 is not filtered: its volume says nothing
    p.channel_volume[1] = 5;
    info.channel_volume[0] = 123;
    info.channel_volume[1] = 5;
    EXPECT_FALSE(peq_host_is_bypass(&p, &info));
    info.channel_volume[1] = 5 - 14;
    EXPECT_TRUE(peq_host_is_bypass(&p, &info));
    p.channel_mask = 0x8;  // past the channels: none enabled
    EXPECT_FALSE(peq_host_is_bypass(&p, &info));
}

TEST(HostKitZeroPhaseGain, HalfToTheTenthHalvesAwayFromZero) {
    struct Case {
        int32_t in, out;
    };
    const Case cases[] = {{0, 0},
                          {60, 30},
                          {-60, -30},
                          {-31, -16},
                          {31, 16},
                          {1, 1},
                          {-1, -1},
                          {5, 3},
                          {-5, -3},
                          {4, 2},
                          {-4, -2},
                          {INT32_MAX, 1073741824},
                          {INT32_MIN, -1073741824}};
    for (const Case &c : cases) EXPECT_EQ(peq_host_zero_phase_gain(c.in), c.out) << c.in;
}

}  // namespace

// Channel lists as users type them, the masks worked out by hand.
TEST(HostKitChannelList, FormsAndRefusals) {
    const struct {
        const char *text;
        int ok;
        uint32_t mask;
    } cases[] = {
        {"all", 0, 0xFFu}, {"1", 0, 0x01u},     {"8", 0, 0x80u},   {"1,2", 0, 0x03u},
        {"1-4", 0, 0x0Fu}, {"2-4,7", 0, 0x4Eu}, {"3,3", 0, 0x04u}, {"8-8", 0, 0x80u},
        {"", -1, 0},       {"0", -1, 0},        {"9", -1, 0},      {"1,9", -1, 0},
        {"4-2", -1, 0},    {"1,", -1, 0},       {",1", -1, 0},     {"1-", -1, 0},
        {"-1", -1, 0},     {"1 ,2", -1, 0},     {"+1", -1, 0},     {"01000000000", -1, 0},
        {"ALL", -1, 0},    {"1-2-3", -1, 0},
    };
    for (const auto &c : cases) {
        uint32_t mask = 0x5A5Au;
        EXPECT_EQ(peq_host_channel_mask(c.text, &mask), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(mask, c.ok == 0 ? c.mask : 0x5A5Au) << '"' << c.text << '"';
    }
}

// max_updates as the hosts take it: -1 and 1 to 80, each of which ends a
// sweep (priming finishes); 0, which never does, and values beyond the
// range are refused with the messages the settings file, the element and
// the ALSA plug-in show.
TEST(HostKitMaxUpdates, TakesTheValuesThatEndASweep) {
    const struct {
        long long value;
        const char *message;  // nullptr when taken
    } cases[] = {
        {-1, nullptr},
        {1, nullptr},
        {3, nullptr},
        {80, nullptr},
        {0,
         "max-updates 0 never completes the regeneration sweep: every frame after a change of rate "
         "or "
         "scene stays unfiltered; accepted -1 (the whole sweep at once) or 1 to 80"},
        {81, "max-updates 81 is out of range; accepted -1 (the whole sweep at once) or 1 to 80"},
        {-2, "max-updates -2 is out of range; accepted -1 (the whole sweep at once) or 1 to 80"},
        {INT64_MIN,
         "max-updates -9223372036854775808 is out of range; accepted -1 (the whole sweep at once) "
         "or "
         "1 to 80"},
        {4294967297LL,
         "max-updates 4294967297 is out of range; accepted -1 (the whole sweep at once) or 1 to "
         "80"},
    };
    for (const auto &c : cases) {
        char message[256] = "untouched";
        const int problem =
            peq_host_max_updates_problem("max-updates", c.value, message, sizeof message);
        EXPECT_EQ(problem, c.message ? 1 : 0) << c.value;
        EXPECT_STREQ(message, c.message ? c.message : "untouched") << c.value;
        EXPECT_EQ(peq_host_max_updates_problem("max-updates", c.value, nullptr, 0), problem)
            << c.value;
        if (problem) continue;
        peq::test::Instance inst;
        const peq_frame_params p = fifteen_bands(static_cast<int32_t>(c.value));
        const std::vector<int32_t> silence(128);
        std::vector<int32_t> scratch(128);
        peq_frame_info info{};
        EXPECT_EQ(peq_host_prime(&inst.desc, &p, silence.data(), scratch.data(), &info, 40).done, 1)
            << c.value;
    }
    char text[64];
    peq_host_max_updates_accepted(text, sizeof text);
    EXPECT_STREQ(text, "-1 (the whole sweep at once) or 1 to 80");
    // A short buffer takes what fits, terminated.
    char shortened[12];
    EXPECT_EQ(peq_host_max_updates_problem("max_updates", 0, shortened, sizeof shortened), 1);
    EXPECT_STREQ(shortened, "max_updates");
}
