// `peq scenes`: the 22 preset scenes, read from the library's table.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "peq/peq_limits.h"

namespace peq_tool {

struct ScenesOptions {
    int n = 0, rate = PEQ_DEFAULT_SAMPLE_RATE;
    std::string plot;
};

// Adds `peq scenes` to the command tree; parsing it calls run_scenes.
void setup_subcommand_scenes(CLI::App &app);
void run_scenes(const ScenesOptions &opt);

}  // namespace peq_tool
