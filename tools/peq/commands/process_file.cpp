// One file through the library: reading, the stream, the output's format,
// dither and makeup, and the summary of what happened to the audio.
#include "process_file.hpp"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <set>

#include "audio_io.hpp"
#include "cli_settings.hpp"
#include "errors.hpp"
#include "instance.hpp"
#include "peq_host.h"
#include "peq_settings/convert.hpp"
#include "progress.hpp"
#include "safe_output.hpp"
#include "warnings.hpp"
#include "zero_phase_advice.hpp"

namespace peq_tool {

namespace {

// A wall time of zero or less has no usable ratio, so a word replaces it. Otherwise 60 s of audio
// in 2 s gives "30x real time".
std::string speed_text(double audio, double wall) {
    char b[32];
    if (wall <= 0) return "fast";
    std::snprintf(b, sizeof b, "%.0fx real time", audio / wall);
    return b;
}

// Warnings that do not name a file are said once per run.
std::mutex said_mutex;
// Guarded by said_mutex. It holds the full texts, so two warnings that differ in a single number
// are both said.
std::set<std::string> said;

// With `once`, a text already in the set is dropped. The lock covers the set alone and is released
// before the message is printed. A silenced warning returns first and is therefore not recorded as
// said.
void emit(ProgressBoard *board, const std::string &text, bool once = false) {
    if (warnings_silenced()) return;
    if (once) {
        std::lock_guard<std::mutex> lock(said_mutex);
        if (!said.insert(text).second) return;
    }
    if (board)
        board->message(text);
    else
        std::cerr << text << std::endl;
}

// The bits a file's samples are rounded to: 32 where the file takes the
// 32-bit samples as they are (32-bit PCM, floating point, lossy codecs).
int file_bits_of(int format) {
    if (is_float_coded(format)) return 32;
    return format_bits(format);
}

// Sums per-channel counts; an empty vector gives 0.
int64_t total(const std::vector<int64_t> &v) {
    int64_t n = 0;
    for (auto x : v) n += x;
    return n;
}

// The sign is always printed, so a gain of 3 reads "+3.0 dB".
std::string db_text(double db) {
    char b[32];
    std::snprintf(b, sizeof b, "%+.1f dB", db);
    return b;
}

}  // namespace

// Runs in a fixed order: the input's channels and rate are checked, settings and script are fitted
// to its rate, the output format and level are planned, and only then is the output opened. A job
// rejected by the early checks thus never reaches the output. The job is const and may serve
// several files, so changes for one file are made in `sc`.
ProcessResult process_file(const std::string &in, const std::string &out, const ProcessJob &job,
                           ProgressBoard *board) {
    // Taken before the input is opened, so the reported speed includes opening, fitting and
    // closing, not just the stream.
    const auto start = std::chrono::steady_clock::now();
    AudioReader reader(in);
    const auto &fmt = reader.format();
    if (fmt.channels > PEQ_MAX_CHANNELS)
        throw Failure(in + ": " + std::to_string(fmt.channels) +
                      " channels: the equalizer runs 1 to 8 channels; split the file into parts of "
                      "at most 8");
    // One rule for every setting, scene or bands: the designs are made for
    // the rates the tool takes.
    if (const auto problem = peq_settings::sample_rate_problem(fmt.sample_rate); !problem.empty())
        throw Failure(in + ": the file's " + problem + "; resample it first (sox IN -r 48000 OUT)");

    StreamConfig sc;
    sc.channels = fmt.channels;
    sc.sample_rate = fmt.sample_rate;
    const bool as_device = job.stream.as_device;
    // The device path has two widths: inputs of up to 16 bits take the 16-bit one, and a 24-bit
    // input takes the 32-bit one. An explicit job.bits overrides this.
    const int device_bits = format_bits(fmt.format) <= 16 ? 16 : 32;
    sc.bits = job.bits ? *job.bits : (as_device ? device_bits : 32);
    sc.setup = job.stream;
    // A reference into `sc`, so the replacements below reach the checks, the level plan and the
    // stream alike.
    auto &settings = sc.setup.settings;
    // Imports are fitted at the audio's rate; the command reported them.
    if (settings.has_source_definitions() && settings.converted_rate != fmt.sample_rate) {
        // Settings fitted earlier for this rate are reused; a rate not in the map is fitted here,
        // and its errors end this file's job.
        if (auto it = job.at_rate.find(fmt.sample_rate); it != job.at_rate.end()) {
            settings = it->second;
        } else {
            const auto rep = peq_settings::convert_sources(settings, fmt.sample_rate);
            if (!rep.errors.empty())
                fail_with(rep.errors, in + " (" + std::to_string(fmt.sample_rate) + " Hz)");
        }
    }
    // The script's inline configs likewise.
    Script script_here;
    if (job.stream.script) {
        std::vector<peq_settings::Diagnostic> errors;
        script_here = script_at_rate(*job.stream.script, fmt.sample_rate, errors);
        if (!errors.empty())
            fail_with(errors, in + " (" + std::to_string(fmt.sample_rate) + " Hz)");
        // The stream keeps only a pointer, so script_here is declared at function scope to outlive
        // run_stream.
        sc.setup.script = &script_here;
    }
    std::vector<std::string> warnings;
    // The checks know nothing of the file, so a failure is thrown again with the input's name in
    // front.
    try {
        check_stream_settings(sc, warnings);
    } catch (const Failure &e) {
        throw Failure(in + ": " + e.what());
    }
    for (const auto &w : warnings) emit(board, "warning: " + w, true);
    if (const auto advice = zero_phase_advice(settings, fmt.sample_rate, sc.setup.frame_len);
        !advice.empty())
        emit(board, "warning: " + advice, true);

    // Starts as a copy of the input's format, so rate and channels carry over and only the coding
    // is chosen anew.
    AudioFormat ofmt = fmt;
    ofmt.format = as_device
                      ? choose_device_output_format(fmt, out, job.container, job.subtype, sc.bits)
                      : choose_output_format(fmt, out, job.container, job.subtype);

    OutputPlan &plan = sc.output;
    plan.passthrough = as_device;
    plan.library_bits = sc.bits;
    plan.file_bits = file_bits_of(ofmt.format);
    plan.shorts = shorts_are_exact(ofmt.format);
    // True when the file holds fewer bits than the library delivers. A 24-bit file after the
    // 32-bit path narrows, as 24 < 32; a 16-bit file after the 16-bit path does not, as 16 < 16 is
    // false.
    const bool narrows = plan.file_bits < 32 && plan.file_bits < (sc.bits == 16 ? 16 : 32);
    // The level: the device's with --as-device, else as asked (an automatic
    // preamp from the cascade at this file's rate and channels).
    const LevelPlan level = plan_level(
        settings, as_device ? Level::library : job.level.value_or(default_level(settings)),
        as_device ? std::nullopt : job.makeup_db, fmt.sample_rate, fmt.channels);
    // As the device, neither makeup nor dither is set here, which leaves the library's output
    // unaltered by them.
    if (!as_device) {
        plan.makeup = level.factor;
        // Dither needs a step that rounds: a narrower file or a makeup gain. Even when asked for,
        // it stays off for a 16-bit file fed unchanged by the 16-bit path, and for outputs that
        // take 32-bit samples.
        plan.dither = job.dither.value_or(plan.file_bits <= 16) && (narrows || plan.makeup) &&
                      plan.file_bits < 32;
    }

    SafeOutput safe(out);
    AudioWriter writer(safe, ofmt, reader.claimed_frames());
    const double rate = fmt.sample_rate;
    // The board gets the length in seconds, 480000 frames at 48 kHz being 10 s, or 0 when the
    // input claims no length. Without a board the line is -1 and is not used.
    const int line =
        board ? board->start(in, reader.claimed_frames() > 0
                                     ? static_cast<double>(reader.claimed_frames()) / rate
                                     : 0)
              : -1;
    struct Dropped {  // the line of a job that fails goes from the board
        ProgressBoard *board;
        int line;
        // Runs however the function is left, so an exception from the stream or the writer also
        // clears the line. After a normal end it runs following finish().
        ~Dropped() {
            if (board) board->drop(line);
        }
    } dropped{board, line};
    Source source;
    source.read32 = [&](int32_t *b, int64_t n) { return reader.read(b, n); };
    // The 16-bit reader is offered only where shorts hold the input's samples exactly; otherwise
    // read16 stays unset and the 32-bit reader is what the stream has.
    if (shorts_are_exact(fmt.format))
        source.read16 = [&](int16_t *b, int64_t n) { return reader.read(b, n); };
    Sink sink;
    sink.write32 = [&](const int32_t *b, int64_t n) { writer.write(b, n); };
    if (plan.shorts) sink.write16 = [&](const int16_t *b, int64_t n) { writer.write(b, n); };
    StreamStats stats;
    try {
        // The callback counts frames, which are converted to seconds to match the length given to
        // the board.
        stats = run_stream(sc, source, sink, [&](int64_t done) {
            if (board) board->update(line, static_cast<double>(done) / rate);
        });
    } catch (const PrimingUnfinished &e) {
        throw Failure("the regeneration sweep did not finish within " +
                      std::to_string(PEQ_HOST_PRIMING_LIMIT) + " silent frames (max_updates " +
                      std::to_string(e.max_updates) +
                      "); give --max-updates 1 or more, or --as-device to keep the bypass frames");
    }
    // Asked after the stream has run, because only then is it known how much the input really
    // delivered. In strict mode this throws before the commit; otherwise the text becomes a
    // warning.
    const std::string short_input = reader.shortfall();
    if (job.strict_length && !short_input.empty())
        throw Failure(short_input + " (--strict-length: " + out +
                      (safe.direct() ? " is cut short)" : " was not written)"));
    writer.close();
    // Collected before the commit and kept until the result exists to hold it.
    const std::string link_warning = safe.take_link_warning();
    safe.commit();
    if (board) board->finish(line);

    ProcessResult r;
    r.stats = stats;
    r.audio_seconds = static_cast<double>(stats.file_frames) / rate;
    r.wall_seconds = seconds_since(start);
    if (!short_input.empty()) r.warnings.push_back("warning: " + short_input);
    if (!link_warning.empty()) r.warnings.push_back(link_warning);

    // Clips are counted per sample and not per frame, so the total is too: 48000 stereo frames are
    // 96000 samples.
    const int64_t samples = stats.file_frames * fmt.channels;
    // The counts stay apart by where the clipping happened: on reading floating-point input,
    // inside the library, or in the conversion to the file. Each has a different remedy.
    const int64_t in_clips = total(reader.clipped()), lib_clips = total(stats.clips.library),
                  conv_clips = total(stats.clips.conversion);
    if (in_clips)
        r.clip_warnings.push_back(
            "warning: " + in + ": " + per_channel_text(reader.clipped()) + " of " +
            std::to_string(samples) +
            " floating-point samples lie beyond full scale (+-1.0) and were clipped on input");
    for (const auto &w : clip_warnings(
             stats.clips, samples, out,
             "the conversion to " + format_name(ofmt.format) + after_library_text(plan.makeup),
             level.clip_hint))
        r.clip_warnings.push_back("warning: " + w);

    std::string path = std::to_string(sc.bits) + "-bit path";
    if (as_device) path += " as the device";
    path += ", level: " + level.text;
    if (level.makeup_db) path += ", makeup " + db_text(level.makeup_db);
    // Rounding is mentioned only where it takes place without dither, by the same conditions that
    // allow dither above.
    if (plan.dither)
        path += ", TPDF dither to " + std::to_string(plan.file_bits) + " bits";
    else if (!as_device && plan.file_bits < 32 && (narrows || plan.makeup))
        path += ", rounded to " + std::to_string(plan.file_bits) + " bits";
    // A comma is added only when an earlier part is present: 3 input clips, none in the library
    // and 2 in the conversion read "clipped input 3, conversion 2".
    std::string clipped = in_clips + lib_clips + conv_clips == 0 ? "no clipping" : "clipped";
    if (in_clips) clipped += " input " + std::to_string(in_clips);
    if (lib_clips)
        clipped += std::string(in_clips ? "," : "") + " library " + std::to_string(lib_clips);
    if (conv_clips)
        clipped += std::string(in_clips || lib_clips ? "," : "") + " conversion " +
                   std::to_string(conv_clips);
    // Floating-point input beyond full scale: its own peak, above 0 dBFS.
    const std::string peak_in = reader.float_peak() > 1.0
                                    ? format_full_scale_dbfs(reader.float_peak())
                                    : format_dbfs(stats.peak_in);
    char text[1024];
    // The size limit cuts an overlong summary, for instance one with very long paths, at 1023
    // characters.
    std::snprintf(text, sizeof text,
                  "%s -> %s: %lld frames in %lld library frames of %d (%lld bypass, %lld priming), "
                  "%s, peak in %s, out %s, %s, %.2f s, %s",
                  in.c_str(), out.c_str(), static_cast<long long>(stats.file_frames), stats.frames,
                  sc.setup.frame_len, stats.bypass_frames, stats.priming_frames, path.c_str(),
                  peak_in.c_str(), format_dbfs(stats.peak_out).c_str(), clipped.c_str(),
                  r.wall_seconds, speed_text(r.audio_seconds, r.wall_seconds).c_str());
    r.summary = text;
    return r;
}

}  // namespace peq_tool
