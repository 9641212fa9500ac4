// The frame loop of `peq process`: the settings in force as frame records,
// priming, library frames through one instance in place on the blocks of
// the file side (block_pipeline.hpp), and the zero-phase alignment.
#include "stream_runner.hpp"

#include <algorithm>
#include <cstring>

#include "errors.hpp"
#include "instance.hpp"
#include "peq_host.h"

namespace peq_tool {

namespace {

struct TimedEvent {
    long long frame;
    const ScriptEvent *event;
};

std::vector<TimedEvent> timeline(const StreamConfig &config) {
    std::vector<TimedEvent> t;
    if (!config.setup.script) return t;
    for (const auto &e : config.setup.script->events)
        t.push_back({e.frame_at(config.sample_rate, config.setup.frame_len), &e});
    std::stable_sort(t.begin(), t.end(),
                     [](const TimedEvent &a, const TimedEvent &b) { return a.frame < b.frame; });
    return t;
}

// Interleaved frame <-> the library's planar layout.
template <typename T>
void to_planar(const T *in, T *out, int C, int N) {
    for (int c = 0; c < C; ++c)
        for (int i = 0; i < N; ++i)
            out[static_cast<size_t>(c) * N + i] = in[static_cast<size_t>(i) * C + c];
}
template <typename T>
void to_interleaved(const T *in, T *out, int C, int N) {
    for (int i = 0; i < N; ++i)
        for (int c = 0; c < C; ++c)
            out[static_cast<size_t>(i) * C + c] = in[static_cast<size_t>(c) * N + i];
}

template <typename T>
StreamStats run_typed(const StreamConfig &config, const Source &source, const Sink &sink,
                      const Progress &progress) {
    const int C = config.channels, N = config.setup.frame_len;
    const size_t frame_samples = static_cast<size_t>(C) * N;
    StreamStats stats;

    peq_settings::Settings settings = config.setup.settings;
    int rate = config.sample_rate;
    const auto events = timeline(config);
    size_t next_event = 0;

    // The record of the settings in force, with the stream's format.
    // Volumes stay 0, so that a bypass frame shows as a lowered volume.
    const auto gains = config.setup.as_device ? peq_settings::ZeroPhaseGains::as_written
                                              : peq_settings::ZeroPhaseGains::delivered;
    peq_frame_params p{};
    auto refresh = [&] {
        p = peq_settings::to_record(settings, C, gains);
        p.frame_len = N;
        p.bits_per_sample = config.bits;
        p.planar = config.setup.planar ? 1 : 0;
        p.channel_count = C;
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
    // `tail` is the silent frame after the audio in zero-phase mode;
    // `scratch` takes planar frames and priming output.
    std::vector<T> tail(frame_samples), scratch(frame_samples);

    // Changes at frame 0 belong to the first frame; with priming they are in
    // force before the audio starts.
    apply_events_until(0);
    if (!config.setup.as_device) {
        const std::vector<T> silence(frame_samples);
        const peq_host_priming r = inst.prime(p, silence.data(), scratch.data(), info);
        stats.priming_frames = r.frames;
        if (!r.done) throw PrimingUnfinished(p.max_updates);
    }

    // The library works in place on the file's frames; planar frames go
    // through `scratch`.
    auto run_frame = [&](T *frame) {
        if (config.setup.planar) {
            to_planar(frame, scratch.data(), C, N);
            p.in_buf = p.out_buf = scratch.data();
            inst.frame(p, info);
            to_interleaved(scratch.data(), frame, C, N);
        } else {
            p.in_buf = p.out_buf = frame;
            inst.frame(p, info);
        }
    };

    // Zero-phase mode delays the enabled channels by one frame; the default
    // takes the delay out (peq_host_align): each frame gets its enabled
    // channels from the next frame's output. The channels are those of the
    // first frame.
    const bool compensate = !config.setup.as_device && p.zero_phase != 0;
    const auto delayed = static_cast<uint32_t>(p.channel_mask);
    const peq_host_layout interleaved{C, N, static_cast<int32_t>(sizeof(T)), 0};
    peq_host_aligner aligner;
    peq_host_align_start(&aligner, &interleaved);

    OutputPlan plan = config.output;
    plan.library_bits = config.bits;
    plan.shorts = plan.shorts && static_cast<bool>(sink.write16);
    OutputStage stage(plan, C);
    const std::function<void(const int16_t *, int64_t)> write16 = sink.write16;
    const std::function<void(const int32_t *, int64_t)> write32 = sink.write32;
    BlockStream<T> blocks(source, C, N, [&](const T *samples, int64_t frames) {
        stage.convert(samples, frames, write16, write32);
    });

    auto frame_starts = [&](int64_t t) {
        if (t > 0) apply_events_until(t);
    };
    auto frame_done = [&](int64_t t) {
        if (progress) progress((t + 1) * N);
    };

    // In zero-phase mode a block goes out only once the frame after its last
    // one has given it its delayed channels.
    typename BlockStream<T>::Block *held = nullptr;
    int64_t t = 0;
    while (auto *b = blocks.next()) {
        const int64_t frames = b->frames / N;
        for (int64_t k = 0; k < frames; ++k, ++t) {
            frame_starts(t);
            T *frame = b->samples.data() + static_cast<size_t>(k) * frame_samples;
            run_frame(frame);
            ++stats.frames;
            if (peq_host_is_bypass(&p, &info)) ++stats.bypass_frames;
            if (compensate) {
                peq_host_align(&aligner, frame, delayed);
                if (held) {
                    blocks.send(held);
                    held = nullptr;
                }
            }
            frame_done(t);
        }
        if (compensate)
            held = b;
        else
            blocks.send(b);
    }
    if (compensate) {
        frame_starts(t);
        std::fill(tail.begin(), tail.end(), T{0});
        run_frame(tail.data());
        peq_host_align(&aligner, tail.data(), delayed);
        if (held) blocks.send(held);
        frame_done(t);
    }
    blocks.finish();
    stats.peak_in = blocks.peak_in();
    stats.peak_out = stage.peak();
    stats.clips = stage.clips();
    stats.file_frames = blocks.file_frames();
    return stats;
}

}  // namespace

void check_stream_settings(const StreamConfig &config, std::vector<std::string> &warnings) {
    std::vector<peq_settings::Diagnostic> errors;
    peq_settings::Settings s = config.setup.settings;
    int rate = config.sample_rate;
    peq_settings::check_stream(s, rate, config.channels, errors);
    // Custom gains sent halved in zero-phase mode (see to_record).
    auto halving = [&](const peq_settings::Settings &now, const std::string &after) {
        if (config.setup.as_device) return;
        for (const auto &d : peq_settings::zero_phase_gain_warnings(now))
            warnings.push_back(d.str() + after);
    };
    halving(s, "");
    const bool zp0 = s.zero_phase;
    const auto mask0 = peq_settings::to_record(s, config.channels).channel_mask;
    bool latency_changes = false;
    for (const auto &t : timeline(config)) {
        t.event->apply(s, rate);
        std::vector<peq_settings::Diagnostic> e;
        peq_settings::check_stream(s, rate, config.channels, e);
        for (auto &d : e) {
            d.message += " (after the script's change at " + t.event->where + ")";
            errors.push_back(d);
        }
        if (t.event->config || t.event->zero_phase)
            halving(s, " (after the script's change at " + t.event->where + ")");
        const auto mask = peq_settings::to_record(s, config.channels).channel_mask;
        if (s.zero_phase != zp0 || (zp0 && mask != mask0)) latency_changes = true;
    }
    if (latency_changes && !config.setup.as_device)
        warnings.push_back(
            "the script changes zero-phase mode or the channels it delays: the latency "
            "compensation follows the settings of the first frame");
    if (!errors.empty()) throw Failure(peq_settings::stream_problems_text(errors));
}

StreamStats run_stream(const StreamConfig &config, const Source &source, const Sink &sink,
                       const Progress &progress) {
    return config.bits == 16 ? run_typed<int16_t>(config, source, sink, progress)
                             : run_typed<int32_t>(config, source, sink, progress);
}

}  // namespace peq_tool
