// `peq check`: validate a config or import file and explain every problem;
// for imports, how closely each record band follows the filter written.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "peq/peq_limits.h"

namespace peq_tool {

struct CheckOptions {
    std::string file;
    int rate = PEQ_DEFAULT_SAMPLE_RATE, frame = PEQ_DEFAULT_FRAME_LEN;
    bool config = false, import = false;
    std::optional<double> max_error_db;
};

// Adds `peq check` to the command tree; parsing it calls run_check.
void setup_subcommand_check(CLI::App &app);
void run_check(const CheckOptions &opt);

}  // namespace peq_tool
