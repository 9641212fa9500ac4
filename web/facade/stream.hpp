// A whole file in memory through the library, as `peq process` runs it:
// priming (or the device's stream from its first frame with as_device),
// frames of the library's width, the zero-phase alignment, and the output
// stage. Single-threaded: WebAssembly here has no threads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "level_plan.hpp"
#include "peq_settings/settings.hpp"
#include "wav.hpp"

namespace peq_web {

struct ProcessOptions {
    bool as_device = false;
    std::optional<peq_tool::Level> level;  // default: as the settings say (--preamp)
    int frame_len = PEQ_DEFAULT_FRAME_LEN;
};

struct ProcessOutcome {
    WavFormat format;              // of the output
    std::vector<int32_t> samples;  // left-justified, interleaved
    int64_t frames = 0;
    std::string summary;  // path, level, clipping
    std::vector<std::string> warnings;
    double level_db = 0;         // the gain after the library (makeup shown by the page)
    double library_seconds = 0;  // the frames through the library (priming included)
};

// Throws peq_tool::Failure or UsageError with what is wrong.
ProcessOutcome process_audio(const WavData &in, peq_settings::Settings settings,
                             const ProcessOptions &options);

}  // namespace peq_web
