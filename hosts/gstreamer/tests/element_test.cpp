// The element in GStreamer's test harness, against the library driven
// directly through its entry points with the frames the element should cut.
// Covers what file pipelines cannot steer: buffer sizes, property changes
// between buffers, caps changes, flushes, mode switches and the latency.
#include <gst/audio/audio.h>
#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "peq/peq.h"

namespace {

constexpr int kFrame = 256;

struct Settings {
    int scene = 5;
    double master_gain = 0.0;
    bool zero_phase = false;
    int max_updates = 4;
    unsigned channel_mask = 0xFF;
};

// Deterministic audio: a few tones and noise, about 6 dB below full scale.
template <class T>
std::vector<T> make_signal(int channels, int frames, uint32_t seed) {
    const double full = sizeof(T) == 2 ? 32768.0 : 2147483648.0;
    std::vector<T> v(static_cast<size_t>(channels) * frames);
    for (int k = 0; k < frames; ++k)
        for (int c = 0; c < channels; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const double x = 0.2 * std::sin(0.013 * k * (c + 1)) + 0.2 * std::sin(0.21 * k + c) +
                             0.05 * (static_cast<double>(seed >> 8) / 16777216.0 - 0.5);
            v[static_cast<size_t>(k) * channels + c] = static_cast<T>(std::lround(x * full));
        }
    return v;
}

// The library through its entry points, one instance, frames as given.
class Reference {
  public:
    Reference(int bits, int channels, int rate) : channels_(channels) {
        peq_query_ppp_mem(&desc_);
        block_.resize(static_cast<size_t>(desc_.block_size) / sizeof(uint64_t) + 1);
        desc_.block_base = block_.data();
        peq_ppp_init(&desc_);
        p_.bits_per_sample = bits;
        p_.channel_count = channels;
        p_.sample_rate = rate;
    }
    void set(const Settings &s) {
        p_.scene_select = s.scene;
        p_.master_gain = static_cast<int32_t>(std::lround(s.master_gain * 10.0));
        p_.zero_phase = s.zero_phase ? 1 : 0;
        p_.max_updates = s.max_updates;
        p_.channel_mask = static_cast<int32_t>(s.channel_mask & ((1u << channels_) - 1u));
    }
    void set_rate(int rate) { p_.sample_rate = rate; }
    template <class T>
    void frame(T *data, int n) {
        p_.in_buf = data;
        p_.out_buf = data;
        p_.frame_len = n;
        ASSERT_EQ(peq_ppp_frame(&desc_, &p_, &info_), PEQ_OK);
    }
    // A bypass frame lowers the reported volume of the enabled channels.
    bool last_was_bypass() const {
        for (int c = 0; c < channels_; ++c)
            if ((p_.channel_mask >> c) & 1) return info_.channel_volume[c] != 0;
        return false;
    }

  private:
    int channels_;
    peq_ppp_desc desc_{};
    std::vector<uint64_t> block_;
    peq_frame_params p_{};
    peq_frame_info info_{};
};

std::string caps_for(int bits, int channels, int rate) {
    return "audio/x-raw,format=" + std::string(bits == 16 ? "S16LE" : "S32LE") +
           ",rate=" + std::to_string(rate) + ",channels=" + std::to_string(channels) +
           ",layout=interleaved";
}

// The element between the harness's pads.
class Element {
  public:
    Element(int bits, int channels, int rate, const Settings &s)
        : h_(gst_harness_new("peq")), channels_(channels), rate_(rate) {
        set(s);
        gst_harness_set_src_caps_str(h_, caps_for(bits, channels, rate).c_str());
    }
    ~Element() { gst_harness_teardown(h_); }
    Element(const Element &) = delete;
    Element &operator=(const Element &) = delete;

    void set(const Settings &s) {
        g_object_set(h_->element, "scene", s.scene, "master-gain", s.master_gain, "zero-phase",
                     static_cast<gboolean>(s.zero_phase), "max-updates", s.max_updates,
                     "channel-mask", s.channel_mask, nullptr);
    }
    void set_caps(int bits, int channels, int rate) {
        channels_ = channels;
        rate_ = rate;
        pushed_ = 0;
        gst_harness_set_src_caps_str(h_, caps_for(bits, channels, rate).c_str());
    }
    GstElement *element() { return h_->element; }
    GstHarness *harness() { return h_; }

    // Pushes `frames` samples per channel from data, stamped in sequence.
    template <class T>
    void push(const T *data, int frames) {
        const gsize bytes = static_cast<gsize>(frames) * channels_ * sizeof(T);
        GstBuffer *buf = gst_buffer_new_memdup(data, bytes);
        GST_BUFFER_PTS(buf) = gst_util_uint64_scale_int(pushed_, GST_SECOND, rate_);
        GST_BUFFER_DURATION(buf) =
            gst_util_uint64_scale_int(pushed_ + frames, GST_SECOND, rate_) - GST_BUFFER_PTS(buf);
        pushed_ += frames;
        ASSERT_EQ(gst_harness_push(h_, buf), GST_FLOW_OK);
    }
    template <class T>
    void push_in(const std::vector<T> &v, const std::vector<int> &sizes) {
        size_t at = 0;
        for (int n : sizes) {
            push(v.data() + at * channels_, n);
            at += static_cast<size_t>(n);
        }
    }
    void eos() { ASSERT_TRUE(gst_harness_push_event(h_, gst_event_new_eos())); }

    // Everything the element has put out; checks that the timestamps run on
    // without gaps from the first buffer's.
    template <class T>
    std::vector<T> pull() {
        std::vector<T> out;
        while (GstBuffer *buf = gst_harness_try_pull(h_)) {
            const uint64_t pos = out.size() / static_cast<size_t>(channels_) + pulled_base_;
            EXPECT_EQ(GST_BUFFER_PTS(buf), gst_util_uint64_scale_int(pos, GST_SECOND, rate_))
                << "at sample " << pos;
            GstMapInfo map;
            gst_buffer_map(buf, &map, GST_MAP_READ);
            const T *s = reinterpret_cast<const T *>(map.data);
            out.insert(out.end(), s, s + map.size / sizeof(T));
            gst_buffer_unmap(buf, &map);
            gst_buffer_unref(buf);
        }
        pulled_base_ += out.size() / static_cast<size_t>(channels_);
        return out;
    }
    void restart_timeline() { pulled_base_ = 0; }

  private:
    GstHarness *h_;
    int channels_, rate_;
    uint64_t pushed_ = 0;
    uint64_t pulled_base_ = 0;
};

// Runs the reference over v in frames of at most kFrame per buffer of `sizes`.
template <class T>
void run_in_buffers(Reference &ref, std::vector<T> &v, int channels,
                    const std::vector<int> &sizes) {
    size_t at = 0;
    for (int n : sizes) {
        for (int off = 0; off < n; off += kFrame) {
            ref.frame(v.data() + (at + off) * channels, std::min(kFrame, n - off));
        }
        at += static_cast<size_t>(n);
    }
}

int sum(const std::vector<int> &v) {
    int s = 0;
    for (int x : v) s += x;
    return s;
}

template <class T>
void expect_same(const std::vector<T> &got, const std::vector<T> &want, const char *what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    size_t diff = 0;
    for (size_t i = 0; i < got.size(); ++i) diff += got[i] != want[i];
    EXPECT_EQ(diff, 0u) << what << ": first difference at sample "
                        << (std::mismatch(got.begin(), got.end(), want.begin()).first -
                            got.begin());
}

class ElementTest : public ::testing::TestWithParam<int> {};

// Buffers of any size are filtered in place, cut into frames of at most
// frame-size samples; the bypass frames of the first sweep fall where the
// library puts them for those frames.
template <class T>
void real_time_any_buffer_size(int bits) {
    const int C = 2;
    const std::vector<int> sizes = {100, 700, 256, 1, 1024, 333, 2000, 255, 513};
    auto in = make_signal<T>(C, sum(sizes), 7);
    Settings s;
    Element el(bits, C, 48000, s);
    el.push_in(in, sizes);
    auto got = el.pull<T>();
    Reference ref(bits, C, 48000);
    ref.set(s);
    run_in_buffers(ref, in, C, sizes);
    expect_same(got, in, "real time");
}

TEST_P(ElementTest, RealTimeFiltersAnyBufferSizeInFrames) {
    if (GetParam() == 16)
        real_time_any_buffer_size<int16_t>(16);
    else
        real_time_any_buffer_size<int32_t>(32);
}

// A property set between buffers takes effect at the next buffer's first
// frame: the output matches the library with the record changed there, and
// differs from the unchanged stream from there on.
struct Change {
    const char *name;
    void (*apply)(Settings &);
};
const Change kChanges[] = {
    {"scene", [](Settings &s) { s.scene = 9; }},
    {"master-gain", [](Settings &s) { s.master_gain = -8.5; }},
    {"channel-mask", [](Settings &s) { s.channel_mask = 1; }},
    {"zero-phase", [](Settings &s) { s.zero_phase = true; }},
};

TEST(Element, PropertyChangeTakesEffectAtTheNextFrame) {
    const int C = 2, frames = 24, at = 12;
    for (const auto &change : kChanges) {
        SCOPED_TRACE(change.name);
        auto in = make_signal<int16_t>(C, frames * kFrame, 3);
        Settings before, after;
        change.apply(after);
        Element el(16, C, 48000, before);
        el.push_in(in, std::vector<int>(at, kFrame));
        el.set(after);
        el.push_in(std::vector<int16_t>(in.begin() + at * kFrame * C, in.end()),
                   std::vector<int>(frames - at, kFrame));
        el.eos();
        auto got = el.pull<int16_t>();

        auto want = in, unchanged = in;
        Reference ref(16, C, 48000), ref_unchanged(16, C, 48000);
        ref.set(before);
        ref_unchanged.set(before);
        for (int f = 0; f < frames; ++f) {
            if (f == at) ref.set(after);
            ref.frame(want.data() + f * kFrame * C, kFrame);
            ref_unchanged.frame(unchanged.data() + f * kFrame * C, kFrame);
        }
        if (after.zero_phase) {
            // Frames from `at` on: the filtered channels one frame later, the
            // end flushed with a frame of silence.
            std::vector<int16_t> tail(static_cast<size_t>(kFrame) * C, 0);
            ref.frame(tail.data(), kFrame);
            want.insert(want.end(), tail.begin(), tail.end());
            want.erase(want.begin() + at * kFrame * C, want.begin() + (at + 1) * kFrame * C);
        }
        expect_same(got, want, change.name);
        const size_t split = static_cast<size_t>(at) * kFrame * C;
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + split, unchanged.begin()));
        EXPECT_FALSE(std::equal(got.begin() + split, got.end(), unchanged.begin() + split));
    }
}

// Zero-phase output is as long as the input and is the library's stream with
// the filtered channels taken one frame earlier; the partial last frame and
// the delayed frame are flushed with silence at the end of the stream, or
// when a drain query asks for everything held.
template <class T>
void zero_phase_complete(int bits, unsigned mask, bool drain) {
    const int C = 2, N = kFrame;
    const std::vector<int> sizes = {100, 700, 256, 1, 1024, 333, 2000, 77};
    const int total = sum(sizes);
    auto in = make_signal<T>(C, total, 11);
    Settings s;
    s.zero_phase = true;
    s.channel_mask = mask;
    Element el(bits, C, 48000, s);
    el.push_in(in, sizes);
    if (drain) {
        GstQuery *q = gst_query_new_drain();
        EXPECT_TRUE(gst_pad_peer_query(el.harness()->srcpad, q));
        gst_query_unref(q);
    } else {
        el.eos();
    }
    auto got = el.pull<T>();

    const int frames = (total + N - 1) / N + 1;
    std::vector<T> lib(static_cast<size_t>(frames) * N * C, 0);
    std::copy(in.begin(), in.end(), lib.begin());
    Reference ref(bits, C, 48000);
    ref.set(s);
    for (int f = 0; f < frames; ++f) ref.frame(lib.data() + static_cast<size_t>(f) * N * C, N);
    std::vector<T> want(in.size());
    for (int k = 0; k < total; ++k)
        for (int c = 0; c < C; ++c)
            want[static_cast<size_t>(k) * C + c] =
                lib[static_cast<size_t>(k + ((mask >> c & 1) ? N : 0)) * C + c];
    expect_same(got, want, "zero phase");
}

TEST_P(ElementTest, ZeroPhaseOutputIsCompleteAndAligned) {
    for (unsigned mask : {3u, 2u})
        for (bool drain : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "mask " << mask << (drain ? ", drain" : ", end of stream"));
            if (GetParam() == 16)
                zero_phase_complete<int16_t>(16, mask, drain);
            else
                zero_phase_complete<int32_t>(32, mask, drain);
        }
}

// Real time, then zero phase, then real time again: no sample is lost or
// repeated. Leaving zero-phase mode flushes the delayed frame with silence.
TEST(Element, ModeSwitchesKeepTheTimeline) {
    const int C = 2, N = kFrame, part = 10;
    auto in = make_signal<int32_t>(C, 3 * part * N, 5);
    Settings rt, zp;
    zp.zero_phase = true;
    Element el(32, C, 48000, rt);
    const auto at = [&](int f) { return in.data() + static_cast<size_t>(f) * N * C; };
    for (int f = 0; f < 3 * part; ++f) {
        if (f == part) el.set(zp);
        if (f == 2 * part) el.set(rt);
        el.push(at(f), N);
    }
    auto got = el.pull<int32_t>();

    // The library sees: part frames real time, part frames zero phase, one
    // frame of silence in zero phase, part frames real time.
    std::vector<std::vector<int32_t>> out;
    Reference ref(32, C, 48000);
    for (int f = 0; f < 3 * part + 1; ++f) {
        std::vector<int32_t> fr(static_cast<size_t>(N) * C, 0);
        const int src = f <= 2 * part ? f : f - 1;
        const bool silence = f == 2 * part;
        if (!silence) std::copy(at(src), at(src) + N * C, fr.begin());
        ref.set(f >= part && f <= 2 * part ? zp : rt);
        ref.frame(fr.data(), N);
        out.push_back(fr);
    }
    std::vector<int32_t> want;
    for (int f = 0; f < 3 * part + 1; ++f)
        if (f != part) want.insert(want.end(), out[f].begin(), out[f].end());
    expect_same(got, want, "mode switches");
}

// The latency query answers two frames in zero-phase mode and nothing in real
// time.
TEST(Element, LatencyIsTwoFramesInZeroPhaseMode) {
    Settings s;
    Element el(16, 2, 44100, s);
    EXPECT_EQ(gst_harness_query_latency(el.harness()), 0u);
    g_object_set(el.element(), "zero-phase", TRUE, nullptr);
    EXPECT_EQ(gst_harness_query_latency(el.harness()),
              gst_util_uint64_scale_int(2 * 256, GST_SECOND, 44100));
    g_object_set(el.element(), "frame-size", 1000u, nullptr);
    EXPECT_EQ(gst_harness_query_latency(el.harness()),
              gst_util_uint64_scale_int(2 * 1000, GST_SECOND, 44100));
}

// A new rate on the caps reaches the same instance as a rate change: the
// library regenerates its coefficients, with bypass frames.
TEST(Element, RateChangeRunsTheRegenerationSweep) {
    const int C = 2, frames = 10;
    auto a = make_signal<int16_t>(C, frames * kFrame, 1),
         b = make_signal<int16_t>(C, frames * kFrame, 2);
    Settings s;
    Element el(16, C, 48000, s);
    el.push_in(a, std::vector<int>(frames, kFrame));
    auto got_a = el.pull<int16_t>();
    el.set_caps(16, C, 44100);
    el.restart_timeline();
    el.push_in(b, std::vector<int>(frames, kFrame));
    auto got_b = el.pull<int16_t>();

    Reference ref(16, C, 48000);
    ref.set(s);
    for (int f = 0; f < frames; ++f) ref.frame(a.data() + f * kFrame * C, kFrame);
    ref.set_rate(44100);
    ref.frame(b.data(), kFrame);
    EXPECT_TRUE(ref.last_was_bypass());
    for (int f = 1; f < frames; ++f) ref.frame(b.data() + f * kFrame * C, kFrame);
    expect_same(got_a, a, "before the rate change");
    expect_same(got_b, b, "after the rate change");
}

// A config whose band the stream's rate cannot run (30 kHz at 48 kHz), set
// while playing, is refused like a broken file: the settings stay.
TEST(Element, ConfigWithABandTheRateCannotRunLeavesTheSettings) {
    char path[] = "/tmp/peq_element_band_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string json =
        R"({"groups": [{"bands": [{"type": "peak", "freq_hz": 30000, "gain_db": 6, "q": 1}]}]})";
    ASSERT_EQ(write(fd, json.data(), json.size()), static_cast<ssize_t>(json.size()));
    close(fd);
    const int C = 2, frames = 8;
    auto a = make_signal<int16_t>(C, frames * kFrame, 1),
         b = make_signal<int16_t>(C, frames * kFrame, 2);
    Settings s;
    Element el(16, C, 48000, s);
    el.push_in(a, std::vector<int>(frames, kFrame));
    auto got_a = el.pull<int16_t>();
    g_object_set(el.element(), "config", path, nullptr);
    el.push_in(b, std::vector<int>(frames, kFrame));
    auto got_b = el.pull<int16_t>();
    std::remove(path);

    Reference ref(16, C, 48000);
    ref.set(s);
    for (int f = 0; f < frames; ++f) ref.frame(a.data() + f * kFrame * C, kFrame);
    for (int f = 0; f < frames; ++f) ref.frame(b.data() + f * kFrame * C, kFrame);
    expect_same(got_a, a, "before the config");
    expect_same(got_b, b, "after the refused config");
}

// A flush, a new stream and a new sample format each start a fresh instance.
enum class Restart { flush, stream_start, format };

TEST(Element, FlushNewStreamAndNewFormatStartAFreshInstance) {
    for (Restart how : {Restart::flush, Restart::stream_start, Restart::format}) {
        SCOPED_TRACE(static_cast<int>(how));
        const int C = 2, frames = 8;
        Settings s;
        Element el(16, C, 48000, s);
        auto a = make_signal<int16_t>(C, frames * kFrame, 1);
        el.push_in(a, std::vector<int>(frames, kFrame));
        el.pull<int16_t>();
        el.restart_timeline();
        GstHarness *h = el.harness();
        if (how == Restart::flush) {
            ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_flush_start()));
            ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_flush_stop(TRUE)));
            GstSegment seg;
            gst_segment_init(&seg, GST_FORMAT_TIME);
            ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_segment(&seg)));
            el.set_caps(16, C, 48000);
        } else if (how == Restart::stream_start) {
            ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_stream_start("second")));
            el.set_caps(16, C, 48000);
            GstSegment seg;
            gst_segment_init(&seg, GST_FORMAT_TIME);
            ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_segment(&seg)));
        }
        if (how == Restart::format) {
            el.set_caps(32, C, 48000);
            auto b = make_signal<int32_t>(C, frames * kFrame, 2);
            el.push_in(b, std::vector<int>(frames, kFrame));
            auto got = el.pull<int32_t>();
            Reference fresh(32, C, 48000);
            fresh.set(s);
            for (int f = 0; f < frames; ++f) fresh.frame(b.data() + f * kFrame * C, kFrame);
            expect_same(got, b, "after the format change");
        } else {
            auto b = make_signal<int16_t>(C, frames * kFrame, 2);
            el.push_in(b, std::vector<int>(frames, kFrame));
            auto got = el.pull<int16_t>();
            Reference fresh(16, C, 48000);
            fresh.set(s);
            for (int f = 0; f < frames; ++f) fresh.frame(b.data() + f * kFrame * C, kFrame);
            expect_same(got, b, "after the restart");
        }
    }
}

// Float audio arriving while streaming fails negotiation with the element's
// own error, which names the formats it takes.
TEST(Element, FloatInputFailsWithAClearMessage) {
    GError *error = nullptr;
    GstElement *pipe = gst_parse_launch(
        "appsrc name=src format=time "
        "caps=audio/x-raw,format=F32LE,rate=48000,channels=2,layout=interleaved ! peq scene=5 ! "
        "fakesink",
        &error);
    ASSERT_NE(pipe, nullptr) << (error ? error->message : "");
    GstBus *bus = gst_element_get_bus(pipe);
    gst_element_set_state(pipe, GST_STATE_PLAYING);
    GstElement *src = gst_bin_get_by_name(GST_BIN(pipe), "src");
    GstFlowReturn flow;
    GstBuffer *buf = gst_buffer_new_allocate(nullptr, 4096, nullptr);
    g_signal_emit_by_name(src, "push-buffer", buf, &flow);  // takes a reference of its own
    gst_buffer_unref(buf);
    g_signal_emit_by_name(src, "end-of-stream", &flow);
    GstMessage *msg = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, GST_MESSAGE_ERROR);
    ASSERT_NE(msg, nullptr);
    GError *gerror = nullptr;
    gchar *debug = nullptr;
    gst_message_parse_error(msg, &gerror, &debug);
    EXPECT_STREQ(GST_OBJECT_NAME(GST_MESSAGE_SRC(msg)), "peq0");
    EXPECT_TRUE(g_error_matches(gerror, GST_STREAM_ERROR, GST_STREAM_ERROR_FORMAT));
    EXPECT_NE(std::string(gerror->message).find("(S16LE, S32LE), not F32LE"), std::string::npos)
        << gerror->message;
    g_error_free(gerror);
    g_free(debug);
    gst_message_unref(msg);
    gst_element_set_state(pipe, GST_STATE_NULL);
    gst_object_unref(src);
    gst_object_unref(bus);
    gst_object_unref(pipe);
}

INSTANTIATE_TEST_SUITE_P(Widths, ElementTest, ::testing::Values(16, 32),
                         [](const auto &p) { return "S" + std::to_string(p.param) + "LE"; });

class GstEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        setenv("GST_PLUGIN_PATH", PEQ_GST_PLUGIN_DIR, 1);
        setenv("GST_REGISTRY", PEQ_GST_REGISTRY, 1);
        // Scan in this process: the scanner helper lacks the sanitizers the
        // plugin may be built with.
        setenv("GST_REGISTRY_FORK", "no", 1);
        // GStreamer's own leak tracer: buffers and events come from GLib's
        // slice allocator, where a leak checker cannot see them.
        setenv("GST_TRACERS", "leaks", 1);
        gst_init(nullptr, nullptr);
        GstElementFactory *f = gst_element_factory_find("peq");
        if (!f) {
            // Without the element every test would be skipped, not failed.
            std::fprintf(stderr, "the peq plugin is not on GST_PLUGIN_PATH\n");
            std::exit(1);
        }
        gst_object_unref(f);
    }
    void TearDown() override {
        // Every buffer, event and object the element took or made is gone.
        GList *tracers = gst_tracing_get_active_tracers();
        for (GList *t = tracers; t; t = t->next) {
            if (std::strcmp(G_OBJECT_TYPE_NAME(t->data), "GstLeaksTracer") != 0) continue;
            GstStructure *info = nullptr;
            g_signal_emit_by_name(t->data, "get-live-objects", &info);
            const GValue *live =
                info ? gst_structure_get_value(info, "live-objects-list") : nullptr;
            const guint n = live ? gst_value_list_get_size(live) : 0u;
            std::string names;
            guint left = 0;
            for (guint i = 0; i < n; ++i) {
                const GstStructure *o = gst_value_get_structure(gst_value_list_get_value(live, i));
                const GValue *v = gst_structure_get_value(o, "object");
                const char *type = v ? G_VALUE_TYPE_NAME(v) : "?";
                // A stopped pipeline's task may still be leaving its pool thread.
                if (std::strcmp(type, "GstTask") == 0) continue;
                names += std::string(" ") + type;
                ++left;
            }
            EXPECT_EQ(left, 0u) << "objects left alive:" << names;
            // Releasing a long list takes GStreamer very long; the process ends anyway.
            if (info && left == 0) gst_structure_free(info);
        }
        g_list_free_full(tracers, gst_object_unref);
        gst_deinit();
    }
};

}  // namespace

#ifdef __SANITIZE_ADDRESS__
// GLib's library constructor keeps a buffer that the leak checker sometimes
// reports; it is GLib's, allocated before the program starts. GLib has no
// frame pointers, so only the slow unwinder sees where an allocation came
// from and can tell that one from the element's.
extern "C" const char *__asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
extern "C" const char *__lsan_default_suppressions() {
    return "leak:_dl_init\n";
}
#endif

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GstEnvironment);
    return RUN_ALL_TESTS();
}
