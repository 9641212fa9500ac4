/*
 * Takes a decoded file through the equalizer and back to file samples. process_audio checks the
 * settings against the file's rate and channel count, picks a 16- or 32-bit path, plans the level
 * and the output stage, and pads the samples to whole library frames. The run template then
 * processes those frames in place through one instance and lets the output stage fill the outcome.
 * Problems found on the way are thrown as Failure, while clipping only adds to counts that end up
 * in the summary and the warnings.
 */
#include "stream.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

#include "errors.hpp"
#include "instance.hpp"
#include "output_stage.hpp"
#include "peq_host.h"
#include "peq_settings/convert.hpp"

namespace peq_web {

namespace {

using peq_tool::Failure;

// The file's samples in the library's width, padded with silence to
// `count` samples.
template <typename T>
std::vector<T> library_samples(const std::vector<int32_t> &in, size_t count) {
    std::vector<T> out(count);
    const size_t n = std::min(in.size(), count);
    // Samples arrive left-justified in 32 bits, so the 16-bit path takes the upper half:
    // 0x12340000 becomes 0x1234.
    for (size_t i = 0; i < n; ++i)
        out[i] = sizeof(T) == 4 ? static_cast<T>(in[i]) : static_cast<T>(in[i] >> 16);
    return out;
}

// The frames of `io` (whole library frames, padded) in place through one
// instance; the output stage writes the file frames to `out`.
template <typename T>
void run(std::vector<T> &io, int64_t file_frames, const peq_settings::Settings &settings, int C,
         int rate, const ProcessOptions &o, const peq_tool::OutputPlan &plan, ProcessOutcome &out,
         int64_t &lib_clips, int64_t &conv_clips) {
    const int N = o.frame_len;
    const size_t frame_samples = static_cast<size_t>(C) * static_cast<size_t>(N);
    const auto gains = o.as_device ? peq_settings::ZeroPhaseGains::as_written
                                   : peq_settings::ZeroPhaseGains::delivered;
    peq_frame_params p = peq_settings::to_record(settings, C, gains);
    // These fields must describe the buffers exactly: interleaved samples of T, C channels and N
    // frames for each call.
    p.frame_len = N;
    p.bits_per_sample = sizeof(T) == 2 ? 16 : 32;
    p.planar = 0;
    p.channel_count = C;
    p.sample_rate = rate;

    const auto started = std::chrono::steady_clock::now();
    peq_tool::Instance inst;
    peq_frame_info info;
    std::vector<T> tail(frame_samples), scratch(frame_samples);
    // Silent frames run until the sweep is done, and their output lands in scratch, which nobody
    // reads. The file's first frame therefore comes after the sweep. A device run skips this and
    // begins with the file itself.
    if (!o.as_device) {
        const std::vector<T> silence(frame_samples);
        const peq_host_priming r = inst.prime(p, silence.data(), scratch.data(), info);
        if (!r.done)
            throw Failure("the regeneration sweep did not finish within " +
                          std::to_string(PEQ_HOST_PRIMING_LIMIT) +
                          " silent frames; give max_updates 1 or more, or process as the device");
    }
    // A device run keeps the delay of the zero-phase channels as it is; other runs line the
    // channels up again.
    const bool compensate = !o.as_device && p.zero_phase != 0;
    const auto delayed = static_cast<uint32_t>(p.channel_mask);
    const peq_host_layout interleaved{C, N, static_cast<int32_t>(sizeof(T)), 0};
    peq_host_aligner aligner;
    peq_host_align_start(&aligner, &interleaved);
    // process_audio pads io to whole frames, so this division leaves no remainder.
    const int64_t frames = static_cast<int64_t>(io.size() / frame_samples);
    for (int64_t t = 0; t < frames; ++t) {
        T *frame = io.data() + static_cast<size_t>(t) * frame_samples;
        p.in_buf = p.out_buf = frame;
        inst.frame(p, info);
        if (compensate) peq_host_align(&aligner, frame, delayed);
    }
    // The last samples of the delayed channels come out one frame late, so one more frame is run.
    // The tail buffer is still all zeros here and serves only to push them out; the output stage
    // reads io alone.
    if (compensate) {
        p.in_buf = p.out_buf = tail.data();
        inst.frame(p, info);
        peq_host_align(&aligner, tail.data(), delayed);
    }

    out.library_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    peq_tool::OutputStage stage(plan, C);
    // Sized by the file's frames and not by the padded ones, so the silence added to the last
    // frame is not returned.
    out.samples.assign(static_cast<size_t>(file_frames) * static_cast<size_t>(C), 0);
    // Both writers fill out.samples from index 0, so they rely on convert handing over all the
    // frames in a single call. This one puts 16-bit samples back to left-justified form, shifting
    // as unsigned: -2 (0xFFFE) becomes 0xFFFE0000, which is -131072.
    auto write16 = [&](const int16_t *s, int64_t n) {
        for (size_t i = 0; i < static_cast<size_t>(n) * static_cast<size_t>(C); ++i)
            out.samples[i] =
                static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(s[i])) << 16);
    };
    auto write32 = [&](const int32_t *s, int64_t n) {
        std::copy(s, s + static_cast<size_t>(n) * static_cast<size_t>(C), out.samples.begin());
    };
    stage.convert(io.data(), file_frames,
                  plan.shorts ? std::function<void(const int16_t *, int64_t)>(write16) : nullptr,
                  write32);
    for (auto c : stage.clips().library) lib_clips += c;
    for (auto c : stage.clips().conversion) conv_clips += c;
}

}  // namespace

// The settings come by value, so converting them for this file's rate leaves the caller's copy
// alone.
ProcessOutcome process_audio(const WavData &in, peq_settings::Settings settings,
                             const ProcessOptions &o) {
    const WavFormat &f = in.format;
    if (f.channels > PEQ_MAX_CHANNELS)
        throw Failure(std::to_string(f.channels) + " channels: the equalizer runs 1 to 8 channels");
    if (const auto problem = peq_settings::sample_rate_problem(f.sample_rate); !problem.empty())
        throw Failure("the file's " + problem + "; resample it first");
    ProcessOutcome out;
    // Bands given by source definitions depend on the rate they were converted for, so another
    // file rate needs a new conversion. It comes before check_stream, which then judges the values
    // that will run.
    if (settings.has_source_definitions() && settings.converted_rate != f.sample_rate) {
        const auto rep = peq_settings::convert_sources(settings, f.sample_rate);
        if (!rep.errors.empty()) throw Failure(rep.errors.front().str());
    }
    std::vector<peq_settings::Diagnostic> errors;
    peq_settings::check_stream(settings, f.sample_rate, f.channels, errors);
    if (!errors.empty()) throw Failure(errors.front().str());
    if (!o.as_device)
        for (const auto &d : peq_settings::zero_phase_gain_warnings(settings))
            out.warnings.push_back(d.str());

    // A 64-bit float file counts as 32 bits here. Only a device run of a file of 16 bits or fewer
    // takes the 16-bit path; a 16-bit file otherwise runs in 32 bits and is narrowed afterwards.
    const int file_bits = f.coding == Coding::ieee_float ? 32 : f.bits;
    const int bits = o.as_device && file_bits <= 16 ? 16 : 32;
    out.format = f;
    if (o.as_device) {  // the device's samples unchanged: PCM of its width
        // The output may differ in width from the input: an 8-bit file comes out as 16-bit PCM,
        // and a 24-bit or float file as 32-bit PCM.
        out.format.coding = Coding::pcm;
        out.format.bits = bits;
    }
    peq_tool::OutputPlan plan;
    plan.passthrough = o.as_device;
    plan.library_bits = bits;
    plan.file_bits = out.format.coding == Coding::ieee_float ? 32 : out.format.bits;
    plan.shorts = out.format.coding == Coding::pcm && out.format.bits <= 16;
    const bool narrows = plan.file_bits < 32 && plan.file_bits < bits;
    const peq_tool::LevelPlan level =
        peq_tool::plan_level(settings,
                             o.as_device ? peq_tool::Level::library
                                         : o.level.value_or(peq_tool::default_level(settings)),
                             std::nullopt, f.sample_rate, f.channels);
    if (!o.as_device) {
        plan.makeup = level.factor;
        // A 16-bit output of the 32-bit path is dithered; a 24-bit one is narrowed too, but
        // without dither.
        plan.dither = plan.file_bits <= 16 && (narrows || plan.makeup) && plan.file_bits < 32;
    }
    // The factor is fixed-point, with 1 << makeup_shift as unity: that gives 0 dB, and twice as
    // much about 6.02 dB. A factor of 0 means no makeup and is reported as 0 dB, which also avoids
    // the logarithm of zero.
    out.level_db =
        level.factor ? 20 * std::log10(level.factor / double(1 << peq_tool::makeup_shift)) : 0;

    // Whole library frames, the last one padded with silence.
    const int64_t N = o.frame_len;
    // Rounds up to a multiple of N: with N = 256, 1000 frames become 1024, while 0 stays 0.
    const int64_t padded = (in.frames + N - 1) / N * N;
    const size_t padded_samples = static_cast<size_t>(padded) * static_cast<size_t>(f.channels);
    int64_t lib_clips = 0, conv_clips = 0;
    // The sample type chosen here must agree with plan.library_bits, since run derives the
    // record's width from it.
    if (bits == 16) {
        auto io = library_samples<int16_t>(in.samples, padded_samples);
        run(io, in.frames, settings, f.channels, f.sample_rate, o, plan, out, lib_clips,
            conv_clips);
    } else {
        auto io = library_samples<int32_t>(in.samples, padded_samples);
        run(io, in.frames, settings, f.channels, f.sample_rate, o, plan, out, lib_clips,
            conv_clips);
    }
    out.frames = in.frames;
    std::string path = std::to_string(bits) + "-bit path";
    if (o.as_device) path += " as the device";
    path += ", level: " + level.text;
    if (plan.dither) path += ", TPDF dither to " + std::to_string(plan.file_bits) + " bits";
    char text[256];
    std::snprintf(text, sizeof text, "%lld frames, %s, %s", static_cast<long long>(in.frames),
                  path.c_str(), in.clipped + lib_clips + conv_clips ? "clipped" : "no clipping");
    out.summary = text;
    // The three counts are kept apart because each has its own remedy: the input file, the gains,
    // or the level applied after the library.
    if (in.clipped)
        out.warnings.push_back(
            std::to_string(in.clipped) +
            " floating-point samples lie beyond full scale and were clipped on input");
    if (lib_clips)
        out.warnings.push_back(
            std::to_string(lib_clips) +
            " samples clipped in the library's output; lower the band gains or the master gain");
    if (conv_clips)
        out.warnings.push_back(std::to_string(conv_clips) + " samples clipped after the library" +
                               level.clip_hint);
    return out;
}

}  // namespace peq_web
