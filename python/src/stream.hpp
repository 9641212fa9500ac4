// One library instance driven as `peq process` drives it, fed by arrays of
// any length: the samples are cut into library frames inside, the part of
// a frame that is left waits for the next call, and flush() pads it with
// silence. By default the instance is primed with silent frames until its
// regeneration sweep is over, custom gains go out halved in zero-phase mode
// and that mode's one-frame latency is taken out (the host kit's aligner);
// as_device keeps the device stream from its first frame. The level is
// planned and delivered as the tool's default mode delivers it: a gain after
// the library (the output stage's step), with the samples that clip counted
// per channel. No Python here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "instance.hpp"
#include "level_plan.hpp"
#include "output_stage.hpp"
#include "peq/peq.h"
#include "peq_host.h"
#include "peq_settings/settings.hpp"
#include "samples.hpp"

namespace peq_python {

// A problem with what the caller gave: a ValueError with this message.
struct BadValue : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

struct StreamConfig {
    int rate = PEQ_DEFAULT_SAMPLE_RATE;
    int channels = 2;
    int frame_len = PEQ_DEFAULT_FRAME_LEN;
    int bits = 0;  // 16 or 32; 0: 32, or with as_device the input's width (16 for int16)
    bool planar = false;
    bool as_device = false;
    peq_settings::Settings settings;
    // The level delivered and the makeup on top (level_request); as_device
    // delivers the library's level.
    std::optional<peq_tool::Level> level;  // default: default_level of the settings
    std::optional<double> makeup_db;
};

// The stream's rate and channel count and the settings at them: BadValue
// with every problem, in the tool's words.
void check_stream(const StreamConfig &config);

class Stream {
  public:
    explicit Stream(StreamConfig config);
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    const StreamConfig &config() const { return config_; }
    int bits() const { return bits_; }
    // Output frames that `frames` more input frames make ready.
    int64_t ready_after(int64_t frames) const;
    // Output frames flush() gives.
    int64_t pending() const { return taken_ - given_; }
    int64_t priming_frames() const { return priming_frames_; }
    int64_t bypass_frames() const { return bypass_frames_; }
    // The level delivered (its text, the factor after the library).
    const peq_tool::LevelPlan &level() const { return level_; }
    // Samples clipped per channel of those given out since the stream
    // started: at the library's clamp, and by the gain after the library or
    // the rounding to the array's width. A flush keeps them to be read; the
    // next input starts them again.
    const peq_tool::ClipCounts &clips() const { return clips_; }

    // Runs `in` (frames x channels as `in_layout` says) and writes the
    // frames it makes ready into `out` (out_layout, ready_after(frames)
    // frames). With bits 0 the first call fixes the width.
    template <typename In, typename Out>
    void process(const In *in, const ArrayLayout &in_layout, Out *out,
                 const ArrayLayout &out_layout);
    // Pads what is left with silence, runs it (and, with the latency taken
    // out, one silent frame more) and writes the last pending() frames;
    // then the stream starts again, as reset() does, but for the clip
    // counts, which stay to be read until the next input.
    template <typename Out>
    void flush(Out *out, const ArrayLayout &out_layout);
    // A fresh instance: the library initialised again (and primed), nothing
    // pending, no clips counted.
    void reset();

  private:
    template <typename T>
    std::vector<T> &buffer(int i);
    template <typename T>
    T *run_frame(T *frame);  // returns the frame that goes out now, or nullptr
    template <typename T>
    void prime();
    void start_width(int bits);
    void restart();  // reset() but the clip counts
    void clear_clips();
    template <typename Out, typename T>
    void deliver(const T *from, int64_t n, Out *out, const ArrayLayout &l, int64_t o);

    StreamConfig config_;
    peq_tool::LevelPlan level_;
    int bits_ = 0;
    bool compensate_ = false;
    peq_frame_params record_{};
    peq_frame_info info_{};
    peq_tool::Instance instance_;  // a rejected frame is a Failure: a RuntimeError
    peq_host_aligner aligner_{};
    // Frames of the library's width, interleaved: two that take turns as
    // the frame being filled and the frame the aligner holds, one for
    // planar frames and priming.
    std::vector<int16_t> b16_[3];
    std::vector<int32_t> b32_[3];
    peq_tool::ClipCounts clips_;
    bool clips_ended_ = false;  // the counts are a flushed stream's
    int filling_ = 0;
    int64_t filled_ = 0;  // frames in the frame being filled
    int64_t taken_ = 0, given_ = 0, frames_run_ = 0;
    int64_t priming_frames_ = 0, bypass_frames_ = 0;
};

// n frames from frame k of the array into an interleaved library frame;
// an interleaved array is one contiguous run.
template <typename T, typename In>
void convert_in(const In *in, const ArrayLayout &l, int64_t k, int64_t n, T *to) {
    if (!l.planar) {
        const In *from = in + k * l.channels;
        for (int64_t i = 0; i < n * l.channels; ++i) to[i] = to_library<T>(from[i]);
        return;
    }
    for (int c = 0; c < l.channels; ++c) {
        const In *row = in + c * l.frames + k;
        for (int64_t i = 0; i < n; ++i) to[i * l.channels + c] = to_library<T>(row[i]);
    }
}

template <typename T>
std::vector<T> &Stream::buffer(int i) {
    if constexpr (sizeof(T) == 2)
        return b16_[i];
    else
        return b32_[i];
}

template <typename In, typename Out>
void Stream::process(const In *in, const ArrayLayout &il, Out *out, const ArrayLayout &ol) {
    if (!bits_)
        start_width(config_.bits ? config_.bits : (sizeof(In) == 2 && !is_float_v<In> ? 16 : 32));
    if (clips_ended_) clear_clips();
    auto run = [&](auto zero) {
        using T = decltype(zero);
        const int C = config_.channels, N = config_.frame_len;
        int64_t k = 0, o = 0;
        while (k < il.frames) {
            T *frame = buffer<T>(filling_).data();
            const int64_t n = std::min<int64_t>(N - filled_, il.frames - k);
            convert_in(in, il, k, n, frame + filled_ * C);
            k += n;
            filled_ += n;
            taken_ += n;
            if (filled_ < N) break;
            filled_ = 0;
            if (const T *done = run_frame(frame)) {
                deliver(done, N, out, ol, o);
                o += N;
            }
        }
        given_ += o;
    };
    if (bits_ == 16)
        run(int16_t{});
    else
        run(int32_t{});
}

template <typename Out>
void Stream::flush(Out *out, const ArrayLayout &ol) {
    if (!bits_) start_width(config_.bits ? config_.bits : 32);
    auto run = [&](auto zero) {
        using T = decltype(zero);
        const int C = config_.channels, N = config_.frame_len;
        int64_t o = 0, left = taken_ - given_;
        auto give = [&](const T *done) {
            const int64_t n = std::min<int64_t>(N, left - o);
            deliver(done, n, out, ol, o);
            o += n;
        };
        for (int tail = 0; o < left && tail < 2; ++tail) {
            T *frame = buffer<T>(filling_).data();
            std::fill(frame + filled_ * C, frame + static_cast<size_t>(N) * C, T{0});
            filled_ = 0;
            if (const T *done = run_frame(frame)) give(done);
        }
    };
    if (bits_ == 16)
        run(int16_t{});
    else
        run(int32_t{});
    restart();
    clips_ended_ = true;
}

// n interleaved library frames to the array from its frame o, as the tool's
// output stage gives them to a file: the library's clamps counted, the
// level's gain after the library where it has one, and the samples that it
// or the rounding to Out's width saturates counted as conversion clips. One
// pass, with the counts kept in locals (the stores cannot alias the samples).
template <typename Out, typename T>
void Stream::deliver(const T *from, int64_t n, Out *out, const ArrayLayout &l, int64_t o) {
    const int C = config_.channels;
    const int64_t factor = level_.factor;
    int64_t library[PEQ_MAX_CHANNELS] = {}, conversion[PEQ_MAX_CHANNELS] = {};
    auto run = [&](auto planar, auto gain) {
        for (int64_t i = 0; i < n; ++i) {
            for (int c = 0; c < C; ++c) {
                const T s = from[i * C + c];
                const bool at_clamp = peq_tool::at_library_clamp<T>(s);
                bool clipped = false;
                Out v;
                if constexpr (gain()) {
                    const auto g = static_cast<int32_t>(
                        peq_tool::gain_after_library(from_library<int32_t>(s), factor, clipped));
                    clipped = clipped || saturates<Out>(g);
                    v = from_library<Out>(g);
                } else {
                    clipped = saturates<Out>(s);
                    v = from_library<Out>(s);
                }
                library[c] += at_clamp;
                conversion[c] += clipped && !at_clamp;
                if constexpr (planar())
                    out[c * l.frames + o + i] = v;
                else
                    out[(o + i) * C + c] = v;
            }
        }
    };
    using yes = std::true_type;
    using no = std::false_type;
    if (l.planar)
        factor ? run(yes{}, yes{}) : run(yes{}, no{});
    else
        factor ? run(no{}, yes{}) : run(no{}, no{});
    for (int c = 0; c < C; ++c) {
        clips_.library[c] += library[c];
        clips_.conversion[c] += conversion[c];
    }
}

}  // namespace peq_python
