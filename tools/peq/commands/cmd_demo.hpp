// `peq demo`: a test signal through a scene, with its response plot.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace peq_tool {

struct DemoOptions {
    int scene = 5;
    std::string dir = "peq-demo";
};

// Adds `peq demo` to the command tree; parsing it calls run_demo.
void setup_subcommand_demo(CLI::App &app);
void run_demo(const DemoOptions &opt);

}  // namespace peq_tool
