#include "stream_runner.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "errors.hpp"
#include "instance.hpp"
#include "safe_output.hpp"

namespace peq_tool {

namespace {

// A sweep of 80 bands at one band per frame is over in 80 frames; more
// silent frames than this mean it never ends (max_updates 0).
constexpr int max_priming_frames = 200;

struct TimedEvent {
    long long frame;
    const ScriptEvent *event;
};

std::vector<TimedEvent> timeline(const StreamConfig &config) {
    std::vector<TimedEvent> t;
    if (!config.script) return t;
    for (const auto &e : config.script->events)
        t.push_back({e.frame_at(config.sample_rate, config.frame_len), &e});
    std::stable_sort(t.begin(), t.end(), [](const TimedEvent &a, const TimedEvent &b) { return a.frame < b.frame; });
    return t;
}

// Library-side buffers of one frame, in the library's width and layout.
class FrameBuffers {
public:
    FrameBuffers(int channels, int frame_len, int bits, bool planar)
        : c_(channels), n_(frame_len), bits_(bits), planar_(planar),
          in16_(bits == 16 ? size() : 0), out16_(in16_.size()), in32_(bits == 16 ? 0 : size()),
          out32_(in32_.size()) {}

    size_t size() const { return static_cast<size_t>(c_) * static_cast<size_t>(n_); }
    const void *in() const { return bits_ == 16 ? static_cast<const void *>(in16_.data()) : in32_.data(); }
    void *out() { return bits_ == 16 ? static_cast<void *>(out16_.data()) : out32_.data(); }

    // File samples (interleaved, left-justified) into the input frame.
    void load(const int32_t *file) {
        for (int i = 0; i < n_; ++i)
            for (int c = 0; c < c_; ++c) {
                const int32_t v = file[static_cast<size_t>(i) * c_ + c];
                const size_t k = index(i, c);
                if (bits_ == 16) in16_[k] = static_cast<int16_t>(v >> 16);
                else in32_[k] = v;
            }
    }
    // The output frame back into file samples.
    void store(int32_t *file) const {
        for (int i = 0; i < n_; ++i)
            for (int c = 0; c < c_; ++c) {
                const size_t k = index(i, c);
                file[static_cast<size_t>(i) * c_ + c] =
                    bits_ == 16 ? static_cast<int32_t>(static_cast<uint32_t>(out16_[k]) << 16) : out32_[k];
            }
    }
    void clear_in() {
        std::fill(in16_.begin(), in16_.end(), 0);
        std::fill(in32_.begin(), in32_.end(), 0);
    }

private:
    size_t index(int i, int c) const {
        return planar_ ? static_cast<size_t>(c) * n_ + i : static_cast<size_t>(i) * c_ + c;
    }
    int c_, n_, bits_;
    bool planar_;
    std::vector<int16_t> in16_, out16_;
    std::vector<int32_t> in32_, out32_;
};

void update_peak(int64_t &peak, const int32_t *s, size_t n) {
    for (size_t i = 0; i < n; ++i) peak = std::max<int64_t>(peak, std::llabs(static_cast<long long>(s[i])));
}

}  // namespace

void check_frame_length(int frame_len, bool zero_phase) {
    if (zero_phase && (frame_len < 2 || frame_len > PEQ_MAX_ZERO_PHASE_FRAME))
        throw UsageError("frame length " + std::to_string(frame_len) +
                         " is out of range for zero-phase mode: the library takes 2 to 1024 samples per channel");
    if (frame_len < 1 || frame_len > 65536)
        throw UsageError("frame length " + std::to_string(frame_len) +
                         " is out of range: accepted 1 to 65536 samples per channel (2 to 1024 in zero-phase mode)");
}

void check_stream_settings(const StreamConfig &config, std::vector<std::string> &warnings) {
    std::vector<peq_settings::Diagnostic> errors;
    peq_settings::Settings s = config.settings;
    int rate = config.sample_rate;
    peq_settings::check_stream(s, rate, config.channels, errors);
    const bool zp0 = s.zero_phase;
    const auto mask0 = peq_settings::to_record(s, config.channels).channel_mask;
    bool latency_changes = false;
    for (const auto &t : timeline(config)) {
        t.event->apply(s, rate);
        check_frame_length(config.frame_len, s.zero_phase);
        std::vector<peq_settings::Diagnostic> e;
        peq_settings::check_stream(s, rate, config.channels, e);
        for (auto &d : e) {
            d.message += " (after the script's change at " + t.event->where + ")";
            errors.push_back(d);
        }
        const auto mask = peq_settings::to_record(s, config.channels).channel_mask;
        if (s.zero_phase != zp0 || (zp0 && mask != mask0)) latency_changes = true;
    }
    if (latency_changes && !config.as_device)
        warnings.push_back("the script changes zero-phase mode or the channels it delays: the latency "
                           "compensation follows the settings of the first frame");
    if (!errors.empty()) {
        std::string msg = errors.size() == 1 ? "" : std::to_string(errors.size()) + " problems with the settings:";
        for (const auto &d : errors) msg += (msg.empty() ? "" : "\n  ") + d.str();
        throw Failure(msg);
    }
}

StreamStats run_stream(const StreamConfig &config, int64_t total_frames, const Source &source,
                       const Sink &sink, const Progress &progress) {
    const int C = config.channels, N = config.frame_len;
    const size_t frame_samples = static_cast<size_t>(C) * N;
    StreamStats stats;

    peq_settings::Settings settings = config.settings;
    int rate = config.sample_rate;
    const auto events = timeline(config);
    size_t next_event = 0;

    peq_frame_params p;
    std::memset(&p, 0, sizeof p);
    p.frame_len = N;
    p.bits_per_sample = config.bits;
    p.planar = config.planar ? 1 : 0;
    p.channel_count = C;
    // Volumes stay 0, so that a bypass frame shows as a lowered volume.
    auto refresh = [&] {
        peq_settings::apply_to_params(peq_settings::to_record(settings, C), p);
        p.sample_rate = rate;
    };
    auto apply_events_until = [&](long long frame) {
        bool changed = false;
        while (next_event < events.size() && events[next_event].frame <= frame) {
            events[next_event++].event->apply(settings, rate);
            changed = true;
        }
        if (changed) refresh();
    };
    refresh();

    Instance inst;
    peq_frame_info info;
    FrameBuffers buf(C, N, config.bits, config.planar);
    p.in_buf = buf.in();
    p.out_buf = buf.out();

    // Changes at frame 0 belong to the first frame; with priming they are in
    // force before the audio starts.
    apply_events_until(0);
    if (!config.as_device) {
        buf.clear_in();
        for (;;) {
            if (stats.priming_frames == max_priming_frames)
                throw Failure("the regeneration sweep did not finish within " + std::to_string(max_priming_frames) +
                              " silent frames (max_updates " + std::to_string(p.max_updates) +
                              "); give --max-updates 1 or more, or --as-device to keep the bypass frames");
            inst.frame(p, info);
            ++stats.priming_frames;
            if (!is_bypass(p, info)) break;
        }
    }

    // Zero-phase mode delays the enabled channels by one frame; the default
    // takes the delay out by pairing each frame's enabled channels with the
    // next frame's output.
    const bool compensate = !config.as_device && p.zero_phase != 0;
    const int32_t delayed = p.channel_mask;
    std::vector<int32_t> file_in(frame_samples), file_out(frame_samples), pending(frame_samples);
    const int64_t audio_frames = (total_frames + N - 1) / N;
    int64_t written = 0;
    auto emit = [&](const int32_t *s) {
        const int64_t n = std::min<int64_t>(N, total_frames - written);
        if (n <= 0) return;
        update_peak(stats.peak_out, s, static_cast<size_t>(n) * C);
        sink(s, n);
        written += n;
    };

    for (int64_t t = 0; t < audio_frames + (compensate ? 1 : 0); ++t) {
        if (interrupted()) throw Interrupted();
        if (t > 0) apply_events_until(t);
        int64_t got = 0;
        if (t < audio_frames) {
            got = source(file_in.data(), N);
            update_peak(stats.peak_in, file_in.data(), static_cast<size_t>(got) * C);
        }
        std::fill(file_in.begin() + got * C, file_in.end(), 0);
        buf.load(file_in.data());
        inst.frame(p, info);
        if (t < audio_frames) {
            ++stats.frames;
            if (is_bypass(p, info)) ++stats.bypass_frames;
        }
        buf.store(file_out.data());
        if (!compensate) {
            emit(file_out.data());
        } else {
            if (t > 0) {
                for (size_t i = 0; i < frame_samples; ++i)
                    if ((delayed >> (i % C)) & 1) pending[i] = file_out[i];
                emit(pending.data());
            }
            pending = file_out;
        }
        if (progress) progress(std::min<int64_t>((t + 1) * N, total_frames));
    }
    return stats;
}

}  // namespace peq_tool
