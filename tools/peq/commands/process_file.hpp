// One file through `peq process` (also `peq demo`): the job the command line
// sets for every file of a batch, and what happened to each file's audio.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "level_plan.hpp"
#include "stream_runner.hpp"

namespace peq_tool {

struct ProcessJob {
    // The settings, their script, the frame length and the library's layout
    // and mode; every file's stream starts from these.
    StreamSetup stream;
    // The settings fitted at other sampling rates than stream.settings' (imports).
    std::map<int, peq_settings::Settings> at_rate;
    std::optional<int> bits;  // the library's width; default 32, or the device's with as_device
    int container = 0;        // SF_FORMAT_* or 0: from OUT's name, else as the input
    int subtype = 0;
    std::optional<bool> dither;       // default: TPDF where the output has 16 bits or fewer
    std::optional<Level> level;       // default: default_level of the settings
    std::optional<double> makeup_db;  // a gain after the library, on top of the level
    bool strict_length = false;       // an input shorter than its header claims is an error
};

struct ProcessResult {
    StreamStats stats;
    double audio_seconds = 0, wall_seconds = 0;
    std::string summary;                // the one-line summary
    std::vector<std::string> warnings;  // about the audio: clipping, a short input
    std::vector<std::string> clip_warnings;
};

class ProgressBoard;
// Warnings about the settings go to `board` (or stderr) as they arise.
ProcessResult process_file(const std::string &in, const std::string &out, const ProcessJob &job,
                           ProgressBoard *board);

}  // namespace peq_tool
