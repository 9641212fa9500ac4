// `peq process`: equalize audio files with the library, at its best by
// default or exactly as the device would (--as-device): the options, and
// the batch of files in parallel jobs.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "peq/peq_limits.h"
#include "cli_settings.hpp"

namespace peq_tool {

struct ProcessOptions {
    std::vector<std::string> files;
    std::string out_dir, script, container, sample_format, dither, makeup, preamp;
    int jobs = 1, frame = PEQ_DEFAULT_FRAME_LEN, bits = 0;
    bool planar = false, as_device = false, quiet = false, strict_length = false;
    SettingsOptions settings;
};

// Adds `peq process` to the command tree; parsing it calls run_process.
void setup_subcommand_process(CLI::App &app);
void run_process(const ProcessOptions &opt);

}  // namespace peq_tool
