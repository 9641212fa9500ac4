// The plug-in loaded the way an LV2 host loads it (dlopen, lv2_descriptor),
// against the library driven through its entry points with the host-side
// conversion done here independently: the output must be the same floats.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/core/lv2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "peq/peq.h"
#include "peq_lv2_ports.h"

#include "call_counter.hpp"

namespace {

constexpr int N = PEQ_LV2_FRAME;

struct Band {
    int slot;  // 0..9
    int type;  // the type control: 1 peak, 2 low shelf, 3 high shelf
    float freq, gain, q;
};

struct Case {
    const char *name;
    int channels;
    int scene;  // 0: the bands below
    bool zero_phase;
    float master_gain;
};

const std::vector<Band> kBands = {
    {0, PEQ_LV2_LOW_SHELF, 120.0f, 4.5f, 1.0f},
    {2, PEQ_LV2_PEAK, 1000.0f, -6.0f, 1.4f},
    {5, PEQ_LV2_HIGH_SHELF, 8000.0f, -3.0f, 1.0f},
    {6, PEQ_LV2_PEAK, 3150.0f, 6.0f, 2.0f},
};

const Case kCases[] = {
    {"mono_scene", 1, 5, false, 0.0f},        {"stereo_scene", 2, 17, false, 1.0f},
    {"mono_custom", 1, 0, false, -2.5f},      {"stereo_custom", 2, 0, false, 0.0f},
    {"stereo_zero_phase", 2, 12, true, 0.0f}, {"mono_custom_zero_phase", 1, 0, true, -1.0f},
};

// Full-precision floats (more bits than a 32-bit sample keeps), with a few
// values past full scale and a NaN, which the conversion must saturate.
std::vector<float> make_signal(int channels, int frames) {
    std::vector<float> v(static_cast<size_t>(channels) * frames);
    uint32_t seed = 17;
    for (int k = 0; k < frames; ++k)
        for (int c = 0; c < channels; ++c) {
            seed = seed * 1664525u + 1013904223u;
            v[static_cast<size_t>(k) * channels + c] =
                static_cast<float>(0.3 * std::sin(0.011 * k * (c + 1)) + 0.2 * std::sin(0.27 * k) +
                                   0.1 * (seed / 4294967296.0 - 0.5));
        }
    for (int k : {1000, 1001, 3000})
        for (int c = 0; c < channels && k < frames; ++c)
            v[static_cast<size_t>(k) * channels + c] = c ? -1.5f : 1.0f;
    if (frames > 2000)
        v[static_cast<size_t>(2000) * channels] = std::numeric_limits<float>::quiet_NaN();
    return v;
}

// The plug-in as a host sees it.
class Plugin {
  public:
    Plugin(int channels, double rate) : channels_(channels) {
        so_ = dlopen(PEQ_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (!so_) {
            ADD_FAILURE() << dlerror();
            return;
        }
        auto entry =
            reinterpret_cast<const LV2_Descriptor *(*)(uint32_t)>(dlsym(so_, "lv2_descriptor"));
        const char *uri = channels == 1 ? PEQ_LV2_URI_MONO : PEQ_LV2_URI_STEREO;
        for (uint32_t i = 0; entry && (desc_ = entry(i)) != nullptr; ++i)
            if (std::strcmp(desc_->URI, uri) == 0) break;
        if (!desc_) {
            ADD_FAILURE() << uri << " not in the binary";
            return;
        }
        const LV2_Feature *features[] = {nullptr};
        handle_ = desc_->instantiate(desc_, rate, PEQ_LV2_BUNDLE, features);
        for (int i = 0; i < PEQ_LV2_CONTROLS; ++i) controls_[i] = peq_lv2_control(i).def;
        for (int i = 0; i < PEQ_LV2_CONTROLS; ++i)
            desc_->connect_port(handle_, static_cast<uint32_t>(2 * channels + i), &controls_[i]);
        desc_->activate(handle_);
    }
    ~Plugin() {
        if (handle_) desc_->cleanup(handle_);
        if (so_) dlclose(so_);
    }
    Plugin(const Plugin &) = delete;
    Plugin &operator=(const Plugin &) = delete;

    bool ok() const { return handle_ != nullptr; }
    float &control(int i) { return controls_[i]; }
    float latency() const { return controls_[PEQ_LV2_LATENCY]; }
    void activate() { desc_->activate(handle_); }

    void set(const Case &c) {
        control(PEQ_LV2_SCENE) = static_cast<float>(c.scene);
        control(PEQ_LV2_ZERO_PHASE) = c.zero_phase ? 1.0f : 0.0f;
        control(PEQ_LV2_MASTER_GAIN) = c.master_gain;
        if (c.scene) return;
        for (const auto &b : kBands) {
            const int at = PEQ_LV2_BAND_FIRST + 4 * b.slot;
            control(at + PEQ_LV2_BAND_TYPE) = static_cast<float>(b.type);
            control(at + PEQ_LV2_BAND_FREQ) = b.freq;
            control(at + PEQ_LV2_BAND_GAIN) = b.gain;
            control(at + PEQ_LV2_BAND_Q) = b.q;
        }
    }

    // Runs interleaved input in host blocks of the given sizes (cycled);
    // ports are planar, as LV2 has them.
    std::vector<float> run(const std::vector<float> &in, const std::vector<int> &blocks) {
        const size_t frames = in.size() / static_cast<size_t>(channels_);
        std::vector<std::vector<float>> pin(channels_, std::vector<float>(frames)), pout = pin;
        for (size_t k = 0; k < frames; ++k)
            for (int c = 0; c < channels_; ++c) pin[c][k] = in[k * channels_ + c];
        size_t at = 0;
        for (size_t b = 0; at < frames; ++b) {
            const size_t n =
                std::min<size_t>(static_cast<size_t>(blocks[b % blocks.size()]), frames - at);
            for (int c = 0; c < channels_; ++c) {
                desc_->connect_port(handle_, static_cast<uint32_t>(c), pin[c].data() + at);
                desc_->connect_port(handle_, static_cast<uint32_t>(channels_ + c),
                                    pout[c].data() + at);
            }
#ifdef PEQ_COUNT_CALLS
            peq_calls::counting = true;
#endif
            desc_->run(handle_, static_cast<uint32_t>(n));
#ifdef PEQ_COUNT_CALLS
            peq_calls::counting = false;
#endif
            at += n;
        }
        std::vector<float> out(in.size());
        for (size_t k = 0; k < frames; ++k)
            for (int c = 0; c < channels_; ++c) out[k * channels_ + c] = pout[c][k];
        return out;
    }

  private:
    int channels_;
    void *so_ = nullptr;
    const LV2_Descriptor *desc_ = nullptr;
    LV2_Handle handle_ = nullptr;
    float controls_[PEQ_LV2_CONTROLS] = {};
};

int32_t fixed(float x) {
    if (std::isnan(x)) return 0;
    const double v = std::ldexp(static_cast<double>(x), 31);
    return static_cast<int32_t>(std::clamp<double>(std::round(v), -2147483648.0, 2147483647.0));
}
float to_float(int32_t s) {
    return static_cast<float>(std::ldexp(static_cast<double>(s), -31));
}

// What the plug-in should put out: the library over the converted input in
// frames of N after silent frames that finish the first regeneration sweep;
// in zero-phase mode the library's stream a frame late, with the frame that
// belongs before the start left silent.
std::vector<float> expected(const Case &c, const std::vector<float> &in, int rate) {
    peq_ppp_desc desc{};
    peq_query_ppp_mem(&desc);
    std::vector<uint64_t> block(static_cast<size_t>(desc.block_size) / 8 + 1);
    desc.block_base = block.data();
    peq_ppp_init(&desc);
    peq_frame_params p{};
    peq_frame_info info{};
    p.bits_per_sample = 32;
    p.sample_rate = rate;
    p.channel_count = c.channels;
    p.channel_mask = (1 << c.channels) - 1;
    p.max_updates = 4;
    p.scene_select = c.scene;
    p.zero_phase = c.zero_phase;
    p.master_gain = static_cast<int32_t>(std::lround(c.master_gain * 10.0));
    if (!c.scene) {
        // In zero-phase mode each custom band runs twice at half its gain,
        // to 0.1 dB (halves away from zero), so that it acts at its gain.
        for (const auto &b : kBands)
            p.bands[0][p.band_count[0]++] = {
                static_cast<int32_t>(std::lround(b.freq * 10.0)),
                c.zero_phase ? static_cast<int32_t>(std::lround(
                                   static_cast<double>(std::lround(b.gain * 10.0)) / 2.0))
                             : static_cast<int32_t>(std::lround(b.gain * 10.0)),
                b.type == PEQ_LV2_PEAK ? static_cast<int32_t>(std::lround(b.q * 10.0)) : 7,
                b.type - 1};
    }
    const size_t fs = static_cast<size_t>(N) * c.channels;
    std::vector<int32_t> frame(fs);
    auto run = [&](int32_t *data) {
        p.in_buf = data;
        p.out_buf = data;
        p.frame_len = N;
        EXPECT_EQ(peq_ppp_frame(&desc, &p, &info), PEQ_OK);
    };
    do {
        std::fill(frame.begin(), frame.end(), 0);
        run(frame.data());
    } while (info.channel_volume[0] != 0);

    std::vector<int32_t> lib(in.size() + fs);
    for (size_t i = 0; i < in.size(); ++i) lib[i] = fixed(in[i]);
    for (size_t at = 0; at + fs <= lib.size(); at += fs) run(lib.data() + at);
    std::vector<float> out(in.size(), 0.0f);
    for (size_t i = 0; i < in.size(); ++i) {
        if (!c.zero_phase)
            out[i] = to_float(lib[i]);
        else if (i >= 2 * fs)
            out[i] = to_float(lib[i - fs]);
    }
    return out;
}

size_t differences(const std::vector<float> &a, const std::vector<float> &b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += std::memcmp(&a[i], &b[i], sizeof(float)) != 0;
    return n;
}

TEST(Lv2Plugin, OutputIsTheLibrarysThroughTheFloatConversion) {
    const int rate = 48000, frames = 20 * N + 77;
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        Plugin plugin(c.channels, rate);
        ASSERT_TRUE(plugin.ok());
        plugin.set(c);
        const auto in = make_signal(c.channels, frames);
        const auto got = plugin.run(in, {N});
        const auto want = expected(c, in, rate);
        EXPECT_EQ(differences(got, want), 0u);
        EXPECT_GT(differences(got, in), in.size() / 2);  // the equalizer did something
        EXPECT_EQ(plugin.latency(), c.zero_phase ? 2.0f * N : 0.0f);
    }
}

// The gain control takes shelves up to their +24 dB (an AutoEQ bass shelf of
// +18 dB runs as set); a peak above +12 dB runs at +12, beyond which its
// coefficient words would saturate.
TEST(Lv2Plugin, ShelvesBoostToTheirLimitPeaksToTheirs) {
    const int band1 = PEQ_LV2_BAND_FIRST;
    EXPECT_EQ(peq_lv2_control(band1 + PEQ_LV2_BAND_GAIN).max, 24.0f);
    const auto in = make_signal(1, 8 * N);
    auto one_band = [&](int type, float gain) {
        Plugin plugin(1, 48000);
        EXPECT_TRUE(plugin.ok());
        plugin.control(band1 + PEQ_LV2_BAND_TYPE) = static_cast<float>(type);
        plugin.control(band1 + PEQ_LV2_BAND_FREQ) = 100.0f;
        plugin.control(band1 + PEQ_LV2_BAND_GAIN) = gain;
        return plugin.run(in, {N});
    };
    EXPECT_EQ(differences(one_band(PEQ_LV2_PEAK, 18.0f), one_band(PEQ_LV2_PEAK, 12.0f)), 0u);
    EXPECT_GT(differences(one_band(PEQ_LV2_LOW_SHELF, 18.0f), one_band(PEQ_LV2_LOW_SHELF, 12.0f)),
              in.size() / 2);
}

// Real-time frames follow the host's blocks and zero-phase frames are kept
// constant, so the output does not depend on how the host cuts the stream.
TEST(Lv2Plugin, OutputDoesNotDependOnTheHostBlockSize) {
    const int frames = 30 * N + 5;
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        const auto in = make_signal(c.channels, frames);
        Plugin whole(c.channels, 44100);
        whole.set(c);
        const auto want = whole.run(in, {frames});
        for (const std::vector<int> &blocks :
             {std::vector<int>{1}, {7, 256, 1000}, {64, 4096, 3}}) {
            Plugin cut(c.channels, 44100);
            cut.set(c);
            EXPECT_EQ(differences(cut.run(in, blocks), want), 0u) << "first block " << blocks[0];
        }
    }
}

// Activation starts the stream afresh: a new library instance and a new
// first sweep, so the output repeats.
TEST(Lv2Plugin, ActivateStartsAFreshStream) {
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        const auto in = make_signal(c.channels, 8 * N);
        Plugin plugin(c.channels, 48000);
        plugin.set(c);
        const auto first = plugin.run(in, {N});
        plugin.activate();
        EXPECT_EQ(differences(plugin.run(in, {N}), first), 0u);
    }
}

#ifdef PEQ_COUNT_CALLS
TEST(Lv2Plugin, RunAllocatesAndOpensNothing) {
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        const auto in = make_signal(c.channels, 10 * N);
        Plugin plugin(c.channels, 48000);
        plugin.set(c);
        peq_calls::allocations = peq_calls::opens = 0;
        plugin.run(in, {1, 100, 1000});
        EXPECT_EQ(peq_calls::allocations, 0);
        EXPECT_EQ(peq_calls::opens, 0);
    }
}
#endif

}  // namespace
