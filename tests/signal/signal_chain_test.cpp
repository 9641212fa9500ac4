// Whole frames through the entry point against the naive per-channel model:
// gain, then each band sample by sample, real-time and zero-phase, over both
// widths, both layouts, several channel counts, group maps and frame lengths.
// The model takes from the instance only what the intake and the design
// decide: the coefficient words and whether the frame was a bypass frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "naive_model.hpp"
#include "signal_fixtures.hpp"

namespace {

using peq::test::Instance;
using peq::test::make_params;

struct Stream {
    int32_t bits, planar, channels, frame_len, mask, group_map, groups;
    uint32_t seed;
};

// Zero-phase parameter of each frame: switched on with 1 (clearing the
// history and the overlap), off again, on with 2 (no clearing), and on with 1
// again after an earlier period.
constexpr int32_t kZeroPhase[] = {0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 2, 2, 2, 0, 1, 1, 1, 1};

peq_band random_band(std::mt19937 &rng) {
    std::uniform_int_distribution<int32_t> fc(300, 200000), gain(-120, 120), q(5, 50), type(0, 2);
    return peq_band{fc(rng), gain(rng), q(rng), type(rng)};
}

template <typename Sample>
void run_stream(const Stream &s) {
    const bool wide = s.bits != 16;
    const int32_t n = s.frame_len, cc = s.channels;
    const size_t total = static_cast<size_t>(n) * static_cast<size_t>(cc);
    std::mt19937 rng(s.seed);
    Instance inst;
    std::vector<naive::Channel> model(static_cast<size_t>(cc));

    peq_frame_params p = make_params(nullptr, nullptr, n, cc, s.bits);
    p.planar = s.planar;
    p.channel_mask = s.mask;
    p.group_map = s.group_map;
    p.max_updates = 30;  // a sweep of up to 80 bands takes at most three bypass frames
    for (int c = 0; c < cc; ++c) p.channel_volume[c] = 100 + c;
    int32_t zero_phase_before = 0;  // the instance's word before the frame's intake

    for (size_t t = 0; t < std::size(kZeroPhase); ++t) {
        SCOPED_TRACE(testing::Message() << "frame " << t);
        if (t == 0 || t == 9) {  // new bands, designed by the intake
            for (int g = 0; g < s.groups; ++g) {
                p.band_count[g] = std::uniform_int_distribution<int32_t>(1, 10)(rng);
                for (int b = 0; b < p.band_count[g]; ++b) p.bands[g][b] = random_band(rng);
            }
        }
        p.master_gain = std::uniform_int_distribution<int32_t>(-200, 50)(rng);
        p.zero_phase = kZeroPhase[t];
        // A new rate starts a sweep; the bands change only while none is pending.
        if (t == 4 || t == 12) p.sample_rate = p.sample_rate == 48000 ? 44100 : 48000;
        const auto in =
            peq::test::random_samples<Sample>(total, s.seed * 100 + static_cast<uint32_t>(t));
        std::vector<Sample> out(total, Sample{0x3C});
        p.in_buf = in.data();
        p.out_buf = out.data();
        peq_frame_info info{};
        ASSERT_EQ(peq_ppp_frame(&inst.desc, &p, &info), 0);

        const bool bypass = inst.ctrl().coef_changed != 0;
        const bool zp = p.zero_phase != 0;
        if (zero_phase_before == 0 && p.zero_phase == 1) {
            for (auto &m : model) {  // switch-on: nothing of an earlier period remains
                m.overlap.assign(static_cast<size_t>(n), 0);
                m.history.assign(static_cast<size_t>(n), 0);
            }
        }
        zero_phase_before = p.zero_phase;

        const int64_t gain = naive::gain_of(std::clamp(p.master_gain, -140, 10) - 60);
        for (int c = 0; c < cc; ++c) {
            const auto raw = peq::test::channel_of(in, c, cc, s.planar != 0);
            std::vector<int64_t> x(raw.size());
            for (size_t k = 0; k < raw.size(); ++k) x[k] = naive::gained(raw[k], gain, wide);

            const int32_t g = (s.group_map >> (3 * c)) & 7;
            const int32_t bands = g < s.groups ? p.band_count[g] : 0;
            const std::vector<peq_coef> sections(inst->coef[g], inst->coef[g] + bands);
            const bool enabled = ((s.mask >> c) & 1) != 0;
            auto &m = model[static_cast<size_t>(c)];
            if (zp) {
                const auto block = m.split(x, wide);
                if (!bypass && enabled) m.zero_phase(x, block, sections, wide);
            } else if (!bypass && enabled) {
                m.realtime(x, sections, wide);
            }

            const auto got = peq::test::channel_of(out, c, cc, s.planar != 0);
            ASSERT_EQ(std::vector<int64_t>(got.begin(), got.end()), x)
                << "channel " << c << (zp ? " zero-phase" : " real-time")
                << (bypass ? " bypass" : "");
            const int32_t step = bypass && enabled ? (wide ? -14 : -90) : 0;
            EXPECT_EQ(info.channel_volume[c], 100 + c + step) << "channel " << c;
        }
    }
}

TEST(SignalChain, RandomStreamsMatchTheNaiveModel) {
    const Stream streams[] = {
        {16, 0, 1, 8, 1, 0, 1, 1},
        {16, 1, 2, 16, 3, 0, 1, 2},
        {32, 0, 3, 12, 0b101, 1 << 3, 2, 3},
        {32, 1, 5, 64, 0b10111, (1 << 3) | (2 << 6) | (1 << 12), 3, 4},
        {16, 0, 8, 32, 0xFF, 012345670, 8, 5},
        {16, 1, 8, 128, 0x5A, 076543210, 8, 6},
        {32, 0, 6, 8, 0x3F, 0102010, 3, 7},
        {32, 1, 8, 128, 0xE7, 001234567, 8, 8},
    };
    for (const Stream &s : streams) {
        SCOPED_TRACE(testing::Message()
                     << s.bits << " bits, " << (s.planar ? "planar, " : "interleaved, ")
                     << s.channels << " channels, N " << s.frame_len);
        if (s.bits == 16)
            run_stream<int16_t>(s);
        else
            run_stream<int32_t>(s);
    }
}

// The window is built whenever the zero-phase path will find it missing or
// built for another length: on a later switch-on and on a length change.
void expect_window(Instance &inst, int32_t n) {
    for (int k = 0; k < n; ++k) {
        ASSERT_EQ(inst->window_tab[k].rise, naive::weight(k + 1, n)) << "N " << n << " word " << k;
        ASSERT_EQ(inst->window_tab[k].fall, naive::weight(n - k, n)) << "N " << n << " word " << k;
    }
}

TEST(SignalChain, ZeroPhaseSwitchedOnLaterGetsItsWindow) {
    Instance inst;
    std::vector<int16_t> in(64, 1000), out(64);
    peq_frame_params p = make_params(in.data(), out.data(), 16, 1);  // no bands: no bypass frames
    p.master_gain = 10;                                              // gain 1152
    peq_frame_info info{};
    peq_ppp_frame(&inst.desc, &p, &info);
    EXPECT_EQ(inst->window_tab[0].rise, 0);  // real-time first frame: no window yet

    p.zero_phase = 1;
    peq_ppp_frame(&inst.desc, &p, &info);
    expect_window(inst, 16);
    peq_ppp_frame(&inst.desc, &p, &info);
    ASSERT_EQ(inst.ctrl().coef_changed, 0);
    for (int k = 0; k < 16; ++k)  // 1000 x 1152 / 2048 = 562, windowed twice, not silence
        EXPECT_EQ(out[k],
                  (562 * naive::weight(k + 1, 16) >> 15) + (562 * naive::weight(16 - k, 16) >> 15))
            << k;

    p.frame_len = 32;
    peq_ppp_frame(&inst.desc, &p, &info);
    expect_window(inst, 32);
    p.frame_len = 8;
    p.zero_phase = 2;  // any nonzero value keeps the mode on
    peq_ppp_frame(&inst.desc, &p, &info);
    expect_window(inst, 8);
}

TEST(SignalChain, FirstZeroPhaseFrameRequestedBuildsTheWindow) {
    Instance inst;
    std::vector<int16_t> in(16, 0), out(16);
    peq_frame_params p = make_params(in.data(), out.data(), 16, 1);
    p.zero_phase = 1;
    peq_frame_info info{};
    peq_ppp_frame(&inst.desc, &p, &info);
    expect_window(inst, 16);
}

TEST(SignalChain, BypassFrameInZeroPhaseModeIsTheUndelayedGainOutput) {
    // A first frame with three bands designs them all, so it is a bypass
    // frame; the split still runs, so the history holds this frame.
    Instance inst;
    const auto in = peq::test::random_samples<int16_t>(32, 77);
    std::vector<int16_t> out(32);
    peq_frame_params p = make_params(in.data(), out.data(), 16, 2);
    p.zero_phase = 1;
    p.band_count[0] = 3;
    p.bands[0][0] = {10000, 60, 7, 0};
    p.bands[0][1] = {1000, -60, 10, 1};
    p.bands[0][2] = {80000, 40, 10, 2};
    p.channel_volume[0] = p.channel_volume[1] = 100;
    peq_frame_info info{};
    peq_ppp_frame(&inst.desc, &p, &info);
    ASSERT_NE(inst.ctrl().coef_changed, 0);
    for (int i = 0; i < 32; ++i) {
        const int32_t gained = (in[i] * 1026 - (in[i] < 0 ? 2047 : 0)) / 2048;  // floor, -6 dB
        EXPECT_EQ(out[i], gained) << i;
        EXPECT_EQ(inst->history_buf.s16[i], gained) << i;
    }
    EXPECT_EQ(info.channel_volume[0], 10);
    EXPECT_EQ(info.channel_volume[1], 10);
}

// Leaving zero-phase mode after noise and coming back on silence: the first
// block must not replay the earlier period's last frame. The stream of the
// report that found it: a third of full scale at the re-entry, in silence.
TEST(SignalChain, ZeroPhaseReentryDoesNotReplayTheEarlierPeriod) {
    for (const int32_t bits : {16, 32}) {
        SCOPED_TRACE(bits);
        constexpr int32_t kN = 256, kChannels = 2;
        Instance inst;
        std::vector<int32_t> in(kN * kChannels), out(in.size());
        peq_frame_params p = make_params(in.data(), out.data(), kN, kChannels, bits);
        p.scene_select = 5;
        p.master_gain = 10;
        std::mt19937 rng(17);
        std::uniform_int_distribution<int32_t> noise(-32768, 32767);
        const int32_t shift = bits == 16 ? 0 : 16;
        int64_t peak_after = 0, peak_before = 0;
        for (int32_t f = 0; f < 140; ++f) {
            const bool loud = f < 30;
            p.zero_phase = f < 30 || f >= 130 ? 1 : 0;
            auto *in16 = reinterpret_cast<int16_t *>(in.data());
            for (size_t i = 0; i < in.size(); ++i) {
                const int32_t v = loud ? noise(rng) : 0;
                if (bits == 16)
                    in16[i] = static_cast<int16_t>(v);
                else
                    in[i] = v * (1 << shift);
            }
            peq_frame_info info;
            ASSERT_EQ(peq_ppp_frame(&inst.desc, &p, &info), 0);
            const auto *out16 = reinterpret_cast<const int16_t *>(out.data());
            int64_t peak = 0;
            for (size_t i = 0; i < in.size(); ++i)
                peak = std::max<int64_t>(peak, std::abs(bits == 16 ? out16[i] : out[i] >> shift));
            if (f == 29) peak_before = peak;
            if (f >= 130) peak_after = std::max(peak_after, peak);
        }
        EXPECT_GT(peak_before, 8000);  // the noise came through
        // Silence in, and out only the sections' ring-down of the real-time
        // frames, below -48 dBFS; the replayed frame peaked above 23000.
        EXPECT_LE(peak_after, 128);
    }
}

}  // namespace
