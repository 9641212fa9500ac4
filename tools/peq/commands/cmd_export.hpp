// `peq export`: settings back to Equalizer APO or CamillaDSP, as the
// audio-EQ-cookbook values that reproduce the equalizer's curve.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "peq/peq_limits.h"

namespace peq_tool {

struct ExportOptions {
    std::string file, format, output = "-";
    int rate = PEQ_DEFAULT_SAMPLE_RATE, channels = 0;
    bool config = false, import = false;
    std::optional<double> max_error_db;
};

// Adds `peq export` to the command tree; parsing it calls run_export.
void setup_subcommand_export(CLI::App &app);
void run_export(const ExportOptions &opt);

}  // namespace peq_tool
