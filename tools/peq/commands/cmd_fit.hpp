// `peq fit`: bands for a target curve (AutoEQ's GraphicEQ.txt, a CSV or REW
// text of frequency and dB), written as a JSON config of the equalizer's
// own band definitions.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "peq/peq_limits.h"

namespace peq_tool {

struct FitOptions {
    std::vector<std::string> targets, channels;
    std::string output;
    int bands = PEQ_MAX_BANDS, rate = PEQ_DEFAULT_SAMPLE_RATE;
    std::optional<double> max_error_db;
};

// Adds `peq fit` to the command tree; parsing it calls run_fit.
void setup_subcommand_fit(CLI::App &app);
void run_fit(const FitOptions &opt);

}  // namespace peq_tool
