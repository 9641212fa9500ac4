// The library's fuzz target. The first byte of an input chooses what the rest
// drives: a stream of frames through the entry point (most inputs), the
// internal operations one at a time, or the designs and the correctly
// rounded functions. Every frame and every stage runs on the path chosen at
// load (PEQ_ISA) and, in a second instance, on the C reference; any
// difference in status, output, report or instance is a finding, as is
// anything a sanitizer reports.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_parts.hpp"
#include "golden.hpp"
#include "signal/dispatch.hpp"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // A run that asks for a path must get it, or it would test another one.
    const char *wanted = std::getenv("PEQ_ISA");
    const char *chosen = peq::signal::chosen_paths().name;
    if (wanted != nullptr && std::strcmp(wanted, chosen) != 0) {
        std::fprintf(
            stderr,
            "peq_fuzzer: PEQ_ISA=%s, but the library runs %s: the CPU lacks that path, or the "
            "name is not one of this build's path sets\n",
            wanted, chosen);
        std::exit(2);
    }
    std::fprintf(stderr, "peq_fuzzer: path %s\n", chosen);
    peq::fuzz::golden();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    peq::fuzz::Input in(data, size);
    const uint8_t part = in.byte();
    if (part < 0xA0) {
        peq::fuzz::run_stream(in);
    } else if (part < 0xE0) {
        peq::fuzz::run_stage_ops(in);
    } else {
        peq::fuzz::run_design_ops(in);
    }
    return 0;
}
