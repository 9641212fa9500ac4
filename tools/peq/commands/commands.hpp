// The subcommands; each adds itself to the command tree.
#pragma once

#include <CLI/CLI.hpp>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli_settings.hpp"
#include "level_plan.hpp"
#include "stream_runner.hpp"

namespace peq_tool {

void add_process_command(CLI::App &app);
void add_response_command(CLI::App &app);
void add_design_command(CLI::App &app);
void add_scenes_command(CLI::App &app);
void add_check_command(CLI::App &app);
void add_info_command(CLI::App &app);
void add_demo_command(CLI::App &app);
void add_fit_command(CLI::App &app);
void add_export_command(CLI::App &app);
void add_vectors_command(CLI::App &app);  // cmd_vectors.cpp
void add_verify_command(CLI::App &app);   // cmd_verify.cpp

// One file through `peq process`, also used by `peq demo`.
struct ProcessJob {
    peq_settings::Settings settings;
    // The settings fitted at other sampling rates than settings' (imports).
    std::map<int, peq_settings::Settings> at_rate;
    int frame_len = PEQ_DEFAULT_FRAME_LEN;
    std::optional<int> bits;  // the library's width; default 32, or the device's with as_device
    bool planar = false;
    bool as_device = false;
    const Script *script = nullptr;
    int container = 0;  // SF_FORMAT_* or 0: from OUT's name, else as the input
    int subtype = 0;
    std::optional<bool> dither;      // default: TPDF where the output has 16 bits or fewer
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
