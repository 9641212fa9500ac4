// `peq vectors DIR [--quick]`: the conformance set of this build of the
// library, written by the kit's generator (the same one as the C99
// peq_vectors program), for peq_conform and `peq verify`. With
// --device-input WAVDIR it also writes, for every case a device can play as
// one stream, the input as WAVDIR/CASE.wav.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace peq_tool {

struct VectorsOptions {
    std::string dir, device_input;
    bool quick = false;
};

// Adds `peq vectors` to the command tree; parsing it calls run_vectors.
void setup_subcommand_vectors(CLI::App &app);
void run_vectors(const VectorsOptions &opt);

}  // namespace peq_tool
