// `peq response`: the frequency response of every active band group, and
// for imports the curve the source program realises beside it.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "peq/peq_limits.h"
#include "cli_settings.hpp"

namespace peq_tool {

// (ResponseOptions are compute_response's, in response_math.hpp.)
struct ResponseCommandOptions {
    SettingsOptions settings;
    int rate = PEQ_DEFAULT_SAMPLE_RATE, bits = 32, frame = PEQ_DEFAULT_FRAME_LEN;
    std::string svg, png, csv;
    bool measure = false, as_device = false;
};

// Adds `peq response` to the command tree; parsing it calls run_response.
void setup_subcommand_response(CLI::App &app);
void run_response(const ResponseCommandOptions &opt);

}  // namespace peq_tool
