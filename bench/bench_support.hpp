// Shared set-up of the benchmarks: an instance in a host block, frames with
// ten designed bands, and the filter paths that can be named explicitly.
#pragma once

#include <benchmark/benchmark.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_signal.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "signal/dispatch.hpp"

namespace peq::bench {

inline constexpr int32_t kRate = 48000;

// The signal paths of a frame: a path set of the dispatch named explicitly
// (the C reference among them), or none for the entry point with the set the
// library chose at load for this CPU.
using Path = const peq::signal::PathSet *;
inline constexpr Path kEntry = nullptr;

inline bool is_reference(Path p) {
    return p == &peq::signal::reference_paths();
}

// In benchmark names: the set's PEQ_ISA name in letters and digits (sse41),
// or "entry".
inline std::string path_name(Path p) {
    if (p == kEntry) return "entry";
    std::string name;
    for (const char *c = p->name; *c != 0; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
}

inline bool path_available(Path p) {
    return p == kEntry || p->runs_here();
}

// Ten peaking bands an octave apart, 31 Hz to 16 kHz, +-3 to +-6 dB, Q 1.4:
// the same bands the whole-file comparison gives sox and ffmpeg.
inline peq_band octave_band(int i) {
    static const int32_t fc[10] = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    static const int32_t gain[10] = {30, -40, 50, -60, 30, -30, 60, -50, 40, -30};
    return peq_band{fc[i] * 10, gain[i], 14, PEQ_BAND_PEAK};
}

struct FrameSetup {
    int32_t channels = 8;
    int32_t bits = 16;
    int32_t planar = 0;
    int32_t zero_phase = 0;
    int32_t bands = 10;
    int32_t frame_len = 256;

    // Sections each frame runs, counting both zero-phase passes over the
    // two-frame block.
    double section_samples() const {
        return static_cast<double>(channels) * bands * frame_len * (zero_phase != 0 ? 4 : 1);
    }
    std::string name() const {
        return std::to_string(bits) + "bit/" + (planar != 0 ? "planar" : "interleaved") + "/" +
               std::to_string(channels) + "x" + std::to_string(bands);
    }
};

// One instance with its frame records and buffers, past the first frames'
// regeneration sweep, so that every timed frame is filtered.
class Frames {
  public:
    Frames(const FrameSetup &s, Path path) : setup_(s), path_(path) {
        peq_query_ppp_mem(&desc_);
        block_.reset(new unsigned char[static_cast<size_t>(desc_.block_size)]);
        desc_.block_base = block_.get();
        peq_ppp_init(&desc_);
        const size_t total = static_cast<size_t>(s.frame_len) * static_cast<size_t>(s.channels);
        fill_bench_signal(in_, total, s.bits);
        out_.resize(total);
        std::memset(&params_, 0, sizeof params_);
        params_.in_buf = in_.data();
        params_.out_buf = out_.data();
        params_.frame_len = s.frame_len;
        params_.bits_per_sample = s.bits;
        params_.planar = s.planar;
        params_.sample_rate = kRate;
        params_.channel_count = s.channels;
        params_.channel_mask = (1 << s.channels) - 1;
        params_.max_updates = 80;
        params_.band_count[0] = s.bands;
        for (int b = 0; b < s.bands; ++b) params_.bands[0][b] = octave_band(b);
        params_.zero_phase = s.zero_phase;
        for (int f = 0; f < 1000 && (f < 8 || inst()->ctrl.coef_changed != 0); ++f) run();
    }

    peq_instance *inst() { return static_cast<peq_instance *>(desc_.instance); }

    // One frame in the driver's order of stages, each stage on the path.
    void run() {
        if (path_ == kEntry) {
            peq_ppp_frame(&desc_, &params_, &info_);
            return;
        }
        using peq::signal::Stage;
        peq_instance *i = inst();
        peq_init(i, &params_);
        peq_coef_generate(i);
        gain();
        if (i->ctrl.zero_phase != 0) stage(Stage::window_split);
        if (i->ctrl.coef_changed != 0) {
            peq_addvolumeconst(i);
        } else if (i->ctrl.zero_phase != 0) {
            stage(Stage::zero_phase);
        } else {
            stage(Stage::cascade);
        }
        peq_update_info(i, &info_);
    }

    // The gain stage alone, of the path.
    void gain() { stage(peq::signal::Stage::volume_scale); }

    // The filter stage alone, in place on the last frame's output.
    void filter() { stage(peq::signal::Stage::cascade); }

    // Mean wall time of one frame over `frames` frames, outside the
    // benchmark loop: the yardstick a benchmark compares itself with.
    double ns_per_frame(int64_t frames) {
        using clock = std::chrono::steady_clock;
        const auto start = clock::now();
        for (int64_t i = 0; i < frames; ++i) run();
        benchmark::DoNotOptimize(out_[0]);
        return std::chrono::duration<double, std::nano>(clock::now() - start).count() /
               static_cast<double>(frames);
    }

  private:
    void stage(peq::signal::Stage s) {
        peq::signal::run_stage(path_ == kEntry ? peq::signal::chosen_paths() : *path_, s, inst());
    }

    FrameSetup setup_;
    Path path_;
    peq_ppp_desc desc_{};
    std::unique_ptr<unsigned char[]> block_;
    peq_frame_params params_;
    peq_frame_info info_;
    std::vector<int32_t> in_, out_;  // big enough for either sample width
};

// Counters every frame benchmark reports, from the mean wall time of one
// frame: nanoseconds per section-sample and the speed as a multiple of real
// time at 48 kHz.
inline void frame_counters(benchmark::State &state, const FrameSetup &s, double ns_per_frame) {
    state.counters["ns_per_section_sample"] = ns_per_frame / s.section_samples();
    state.counters["x_realtime"] = s.frame_len * 1e9 / kRate / ns_per_frame;
}

}  // namespace peq::bench
