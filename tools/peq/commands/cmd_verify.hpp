// `peq verify DIR --device-output OUTDIR`: captured device output against a
// conformance set. Every OUTDIR/CASE.wav is compared with case CASE's
// expected output; exit 1 when one differs or nothing could be compared.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace peq_tool {

struct VerifyOptions {
    std::string dir, outdir;
};

// Adds `peq verify` to the command tree; parsing it calls run_verify.
void setup_subcommand_verify(CLI::App &app);
void run_verify(const VerifyOptions &opt);

}  // namespace peq_tool
