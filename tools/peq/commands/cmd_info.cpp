// `peq info`: what this build of the library and the tool is.
#include "cmd_info.hpp"

#include <cairo.h>
#include <cstdio>
#include <fftw3.h>
#include <sndfile.h>

#include "peq/peq.h"

namespace peq_tool {

// Prints the versions, record sizes, capacities and build settings the tool was compiled with,
// plus the memory block the library asks for. The callback has no options to hold, so it captures
// nothing, and run_info writes it all to stdout.
void setup_subcommand_info(CLI::App &app) {
    auto *cmd =
        app.add_subcommand("info", "Version, block and record sizes, target and build options");
    cmd->callback([] { run_info(); });
}

void run_info() {
    peq_ppp_desc desc{};
    // The library fills in the descriptor; the block count and size printed below come from this
    // call, while the record sizes are the compiler's own sizeof.
    peq_query_ppp_mem(&desc);
    std::printf("peq tool %s\n", PEQ_TOOL_VERSION);
    std::printf("library version text: %s\n", PEQPPPVersionInfo());
    std::printf("instance block: %d block of %d bytes\n", desc.block_count, desc.block_size);
    std::printf(
        "records: peq_ppp_desc %zu bytes, peq_frame_params %zu, peq_frame_info %zu, peq_band %zu\n",
        sizeof(peq_ppp_desc), sizeof(peq_frame_params), sizeof(peq_frame_info), sizeof(peq_band));
    std::printf(
        "capacities: %d channels, %d groups of %d bands, %d scenes, zero-phase frames up to %d\n",
        PEQ_MAX_CHANNELS, PEQ_MAX_GROUPS, PEQ_MAX_BANDS, PEQ_SCENE_COUNT, PEQ_MAX_ZERO_PHASE_FRAME);
    // Clang also defines __GNUC__, so it has to be tested first or it would be reported as gcc.
    // Each branch supplies the one string the last %s takes.
    std::printf("target: %s, %zu-bit pointers, %s\n", PEQ_TOOL_SYSTEM, sizeof(void *) * 8,
#if defined(__clang__)
                "clang " __clang_version__
#elif defined(__GNUC__)
                "gcc " __VERSION__
#else
                "unknown compiler"
#endif
    );
    // An empty build type is shown as "(none)"; its first character is then the terminating zero.
    std::printf("build: %s, flags '%s'\n", PEQ_TOOL_BUILD_TYPE[0] ? PEQ_TOOL_BUILD_TYPE : "(none)",
                PEQ_TOOL_CXX_FLAGS);
    std::printf("libraries: %s, cairo %s, %s\n", sf_version_string(), cairo_version_string(),
                fftw_version);
}

}  // namespace peq_tool
