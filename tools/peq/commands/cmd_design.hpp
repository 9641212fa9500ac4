// `peq design`: one band's coefficient record, as the library computes it.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "peq/peq_limits.h"

namespace peq_tool {

struct DesignOptions {
    std::string type;
    double fc = 1000, gain = 0, q = 0.7;
    int rate = PEQ_DEFAULT_SAMPLE_RATE;
    bool json = false;
    bool gain_given = false, q_given = false;  // --gain and --q on the command line
};

// Adds `peq design` to the command tree; parsing it calls run_design.
void setup_subcommand_design(CLI::App &app);
void run_design(const DesignOptions &opt);

}  // namespace peq_tool
