/*
 * Sets up and drives one library instance for a stream of fixed rate, channels and frame length.
 * The constructor checks the configuration, plans the level and, once the sample width is known,
 * allocates the buffers and restarts the instance, which rebuilds the frame record and primes it
 * unless the device's own stream is wanted. After that the templates in the header fill a frame
 * and pass it to run_frame, which processes it in place and, with latency compensation, swaps it
 * for the one the aligner held. The frame counters are shared by all of these steps, so they are
 * cleared together.
 */
#include "stream.hpp"

#include <cstring>

#include "errors.hpp"
#include "frame_limits.hpp"

namespace peq_python {

// The first failing check throws, except for the last, which gathers every problem it finds into
// one message. The rate and channel count have passed their own checks by the time the settings
// are tested against them.
void check_stream(const StreamConfig &c) {
    if (c.channels < 1 || c.channels > PEQ_MAX_CHANNELS)
        throw BadValue(std::to_string(c.channels) + " channels: the equalizer runs 1 to " +
                       std::to_string(PEQ_MAX_CHANNELS) +
                       " channels; split the array into parts of at most " +
                       std::to_string(PEQ_MAX_CHANNELS));
    if (const auto problem = peq_settings::sample_rate_problem(c.rate); !problem.empty())
        throw BadValue("the stream's " + problem + "; resample it first");
    if (c.bits != 0 && c.bits != 16 && c.bits != 32)
        throw BadValue("width " + std::to_string(c.bits) +
                       ": the library runs 16- or 32-bit samples");
    // Rethrown as BadValue so that a bad frame length reaches the caller as the same kind of error
    // as the other checks.
    try {
        peq_tool::check_frame_length(c.frame_len, c.settings.zero_phase);
    } catch (const peq_tool::UsageError &e) {
        throw BadValue(e.what());
    }
    std::vector<peq_settings::Diagnostic> errors;
    peq_settings::check_stream(c.settings, c.rate, c.channels, errors);
    if (!errors.empty()) throw BadValue(peq_settings::stream_problems_text(errors));
}

Stream::Stream(StreamConfig config) : config_(std::move(config)) {
    check_stream(config_);
    // As `peq process` plans it: the library's level with as_device, else as
    // asked (an automatic preamp from the cascade at this rate and channels).
    try {
        const bool dev = config_.as_device;
        level_ = peq_tool::plan_level(
            config_.settings,
            dev ? peq_tool::Level::library
                : config_.level.value_or(peq_tool::default_level(config_.settings)),
            dev ? std::nullopt : config_.makeup_db, config_.rate, config_.channels);
    } catch (const peq_tool::Failure &e) {
        throw BadValue(e.what());
    }
    // Sized once here: clear_clips only overwrites the counts and relies on there being one per
    // channel.
    clips_.library.assign(static_cast<size_t>(config_.channels), 0);
    clips_.conversion.assign(static_cast<size_t>(config_.channels), 0);
    // The width is known unless the device's follows the first input.
    if (config_.bits || !config_.as_device) start_width(config_.bits ? config_.bits : 32);
}

// The buffers must exist before reset(), since priming reads and writes two of them.
void Stream::start_width(int bits) {
    bits_ = bits;
    const size_t samples = static_cast<size_t>(config_.channels) * config_.frame_len;
    for (int i = 0; i < 3; ++i) {
        if (bits == 16)
            b16_[i].assign(samples, 0);
        else
            b32_[i].assign(samples, 0);
    }
    reset();
}

// Counts whole frames before and after the new input. With N = 256, 100 frames waiting and 500
// more, (100 + 500) / 256 gives 2 runs, so 512 frames are ready. With compensation the first run
// of a stream gives nothing out, hence the max with 0: from a fresh start the same input makes 256
// ready.
int64_t Stream::ready_after(int64_t frames) const {
    const int64_t N = config_.frame_len;
    const int64_t runs = frames_run_ + (filled_ + frames) / N;
    if (!compensate_) return (runs - frames_run_) * N;
    return (std::max<int64_t>(runs - 1, 0) - std::max<int64_t>(frames_run_ - 1, 0)) * N;
}

void Stream::reset() {
    restart();
    clear_clips();
}

void Stream::clear_clips() {
    std::fill(clips_.library.begin(), clips_.library.end(), 0);
    std::fill(clips_.conversion.begin(), clips_.conversion.end(), 0);
    clips_ended_ = false;
}

// Leaves the clip counts alone, which is why flush() calls this and not reset().
void Stream::restart() {
    if (!bits_) {  // the width comes with the first input
        filled_ = taken_ = given_ = frames_run_ = 0;
        return;
    }
    instance_.restart();
    const auto gains = config_.as_device ? peq_settings::ZeroPhaseGains::as_written
                                         : peq_settings::ZeroPhaseGains::delivered;
    // Rebuilt from the settings each time; the stream's own format is then written over the
    // result.
    record_ = peq_settings::to_record(config_.settings, config_.channels, gains);
    record_.frame_len = config_.frame_len;
    record_.bits_per_sample = bits_;
    record_.planar = config_.planar ? 1 : 0;
    record_.channel_count = config_.channels;
    record_.sample_rate = config_.rate;
    compensate_ = !config_.as_device && record_.zero_phase != 0;
    // Described as interleaved in planar mode too, because run_frame puts the samples back in that
    // order before they reach the aligner.
    const peq_host_layout interleaved{config_.channels, config_.frame_len, bits_ / 8, 0};
    peq_host_align_start(&aligner_, &interleaved);
    filling_ = 0;
    // Cleared ahead of priming, which does not go through run_frame, so silent frames never count
    // as run or as bypass.
    filled_ = taken_ = given_ = frames_run_ = priming_frames_ = bypass_frames_ = 0;
    if (config_.as_device) return;
    if (bits_ == 16)
        prime<int16_t>();
    else
        prime<int32_t>();
}

template <typename T>
void Stream::prime() {
    // Buffer 1 gives the silence, 2 takes the output.
    std::fill(buffer<T>(1).begin(), buffer<T>(1).end(), T{0});
    const peq_host_priming r =
        instance_.prime(record_, buffer<T>(1).data(), buffer<T>(2).data(), info_);
    priming_frames_ = r.frames;
    if (!r.done)
        throw BadValue(
            "the regeneration sweep did not finish within " +
            std::to_string(PEQ_HOST_PRIMING_LIMIT) + " silent frames (max_updates " +
            std::to_string(record_.max_updates) +
            "); give max_updates 1 or more, or as_device=True to keep the bypass frames");
}

// Expects the interleaved frame in buffer filling_. For planar mode it is copied to buffer 2 and
// back: with C = 2 and N = 4, frame 1 of channel 1 moves from index 3 to index 5.
template <typename T>
T *Stream::run_frame(T *frame) {
    const int C = config_.channels, N = config_.frame_len;
    if (config_.planar) {
        T *planar = buffer<T>(2).data();
        for (int c = 0; c < C; ++c)
            for (int i = 0; i < N; ++i)
                planar[static_cast<size_t>(c) * N + i] = frame[static_cast<size_t>(i) * C + c];
        // Input and output are the same memory, so the result replaces the samples.
        record_.in_buf = record_.out_buf = planar;
        instance_.frame(record_, info_);
        for (int i = 0; i < N; ++i)
            for (int c = 0; c < C; ++c)
                frame[static_cast<size_t>(i) * C + c] = planar[static_cast<size_t>(c) * N + i];
    } else {
        record_.in_buf = record_.out_buf = frame;
        instance_.frame(record_, info_);
    }
    ++frames_run_;
    if (peq_host_is_bypass(&record_, &info_)) ++bypass_frames_;
    if (!compensate_) return frame;
    // The aligner holds this frame; the one it gives back is free again and
    // takes the next input.
    T *done = static_cast<T *>(
        peq_host_align(&aligner_, frame, static_cast<uint32_t>(record_.channel_mask)));
    // Alternates between buffers 0 and 1 only; buffer 2 stays out of the turn as scratch space.
    // Without compensation this is not reached and buffer 0 is refilled each time.
    filling_ ^= 1;
    return done;
}

// process() and flush() are templates in the header, instantiated wherever they are used, while
// run_frame's body is here, so both widths must be instantiated explicitly for them to link.
template int16_t *Stream::run_frame<int16_t>(int16_t *);
template int32_t *Stream::run_frame<int32_t>(int32_t *);

}  // namespace peq_python
