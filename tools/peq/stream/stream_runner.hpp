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
#include <string>
#include <vector>

#include "block_pipeline.hpp"
#include "output_stage.hpp"
#include "peq_settings/settings.hpp"
#include "script.hpp"

namespace peq_tool {

struct StreamConfig {
    int channels = 2;
    int sample_rate = PEQ_DEFAULT_SAMPLE_RATE;
    int bits = 16;          // library sample width: 16 or 32
    int frame_len = PEQ_DEFAULT_FRAME_LEN;    // samples per channel per library frame
    bool planar = false;
    bool as_device = false;
    peq_settings::Settings settings;
    const Script *script = nullptr;
    OutputPlan output;      // how the library's samples reach the file
};

struct StreamStats {
    long long frames = 0;         // library frames carrying audio
    long long bypass_frames = 0;  // of those, bypass frames
    long long priming_frames = 0;
    int64_t file_frames = 0;      // frames read, and written
    int64_t peak_in = 0, peak_out = 0;  // largest magnitudes, left-justified 32-bit (out: as written)
    ClipCounts clips;             // per channel
};

// Called after every frame, from the calling thread, with the file frames done so far.
using Progress = std::function<void(int64_t)>;

// The longest real-time frame the tool runs, samples per channel.
inline constexpr int max_frame_len = 65536;
// Frame lengths the tool takes: 1 to max_frame_len in real time,
// PEQ_MIN_ZERO_PHASE_FRAME to PEQ_MAX_ZERO_PHASE_FRAME in zero-phase mode.
// Throws UsageError naming the range.
void check_frame_length(int frame_len, bool zero_phase);

// Throws Failure with every problem of the settings for this stream (band
// frequencies at the record's rates, channels present), script included.
void check_stream_settings(const StreamConfig &config, std::vector<std::string> &warnings);

// Runs the whole input through the library; the output has the input's length.
StreamStats run_stream(const StreamConfig &config, const Source &source, const Sink &sink,
                       const Progress &progress);

}  // namespace peq_tool
