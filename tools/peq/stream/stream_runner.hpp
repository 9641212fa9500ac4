// The frame loop of `peq process`: file samples in, library frames through
// one instance, file samples out.
//
// By default the stream behaves as a file tool should: silent frames prime
// the instance until the regeneration sweep is over (so no bypass frame
// falls on the audio), the output has the input's length, and in zero-phase
// mode the one-frame latency of the enabled channels is taken out. With
// as_device the stream is the device's from its first frame.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "block_pipeline.hpp"
#include "output_stage.hpp"
#include "peq_settings/settings.hpp"
#include "script.hpp"

namespace peq_tool {

// What a stream runs, as the command line chose it: the same for every file
// of a batch (a file's own rate may refit the settings and the script).
struct StreamSetup {
    peq_settings::Settings settings;
    const Script *script = nullptr;
    int frame_len = PEQ_DEFAULT_FRAME_LEN;  // samples per channel per library frame
    bool planar = false;
    bool as_device = false;
};

struct StreamConfig {
    int channels = 2;
    int sample_rate = PEQ_DEFAULT_SAMPLE_RATE;
    int bits = 16;  // library sample width: 16 or 32
    StreamSetup setup;
    OutputPlan output;  // how the library's samples reach the file
};

struct StreamStats {
    long long frames = 0;         // library frames carrying audio
    long long bypass_frames = 0;  // of those, bypass frames
    long long priming_frames = 0;
    int64_t file_frames = 0;  // frames read, and written
    int64_t peak_in = 0,
            peak_out = 0;  // largest magnitudes, left-justified 32-bit (out: as written)
    ClipCounts clips;      // per channel
};

// Called after every frame, from the calling thread, with the file frames done so far.
using Progress = std::function<void(int64_t)>;

// The default stream primes the instance with silent frames until the
// regeneration sweep is over; settings whose sweep never ends within
// PEQ_HOST_PRIMING_LIMIT frames stop the stream with this error.
struct PrimingUnfinished : std::runtime_error {
    int max_updates;
    explicit PrimingUnfinished(int max_updates_in_force)
        : std::runtime_error("the regeneration sweep did not finish"),
          max_updates(max_updates_in_force) {}
};

// Throws Failure with every problem of the settings for this stream (band
// frequencies at the record's rates, channels present), script included.
void check_stream_settings(const StreamConfig &config, std::vector<std::string> &warnings);

// Runs the whole input through the library; the output has the input's length.
StreamStats run_stream(const StreamConfig &config, const Source &source, const Sink &sink,
                       const Progress &progress);

}  // namespace peq_tool
