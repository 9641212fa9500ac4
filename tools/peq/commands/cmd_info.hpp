// `peq info`: what this build of the library and the tool is.
#pragma once

#include <CLI/CLI.hpp>

namespace peq_tool {

// Adds `peq info` to the command tree; parsing it calls run_info.
void setup_subcommand_info(CLI::App &app);
void run_info();

}  // namespace peq_tool
