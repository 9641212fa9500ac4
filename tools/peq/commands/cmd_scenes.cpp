// `peq scenes`: the 22 preset scenes, read from the library's table.
#include "cmd_scenes.hpp"

#include <cstdio>
#include <iostream>

#include "numeric_options.hpp"
#include "errors.hpp"
#include "plot.hpp"

namespace peq_tool {

namespace {

// Prints the library's preset scenes as text tables and can plot one of them. run_scenes first
// draws the plot if one is asked for, then prints either the chosen scene or the whole list
// through print_scene. A scene number of 0 stands for "none given", which the option's range of 1
// and up keeps distinct from a real scene.
const char *type_name(int32_t t) {
    switch (t) {
        case PEQ_BAND_PEAK:
            return "peak";
        case PEQ_BAND_LOW_SHELF:
            return "lowshelf";
        case PEQ_BAND_HIGH_SHELF:
            return "highshelf";
        default:
            return "?";
    }
}

void print_scene(int n) {
    // Scene numbers count from 1, the table from 0. A record starts with its band count, followed
    // by four integers per band: frequency, gain, Q and type, the first three in tenths.
    const int32_t *rec = scene[n - 1];
    std::printf("scene %d: %d bands\n", n, rec[0]);
    std::printf("  %4s  %10s  %8s  %5s  %s\n", "band", "Hz", "dB", "Q", "type");
    for (int b = 0; b < rec[0]; ++b) {
        // The 1 skips the band count: band index 2 starts at rec + 9.
        const int32_t *row = rec + 1 + 4 * b;
        const bool shelf = row[3] != PEQ_BAND_PEAK;
        // Q is put together from its integer tenths, 14 giving "1.4"; shelves show their fixed
        // 0.71 instead of the stored value. The temporary string behind c_str() lives until printf
        // returns.
        std::printf("  %4d  %10.1f  %+8.1f  %5s  %s\n", b + 1, row[0] / 10.0, row[1] / 10.0,
                    shelf
                        ? "0.71"
                        : (std::to_string(row[2] / 10) + "." + std::to_string(row[2] % 10)).c_str(),
                    type_name(row[3]));
    }
}

}  // namespace

void setup_subcommand_scenes(CLI::App &app) {
    auto opt = std::make_shared<ScenesOptions>();
    auto *cmd = app.add_subcommand("scenes", "Show the 22 preset scenes, or one of them");
    cmd->add_option("N", opt->n, "Scene number (1 to 22)")->check(CLI::Range(1, PEQ_SCENE_COUNT));
    cmd->add_option("--plot", opt->plot, "Plot scene N's response (.svg or .png)");
    cmd->add_option("--rate", opt->rate,
                    with_default("Sampling rate of the plot", PEQ_DEFAULT_SAMPLE_RATE))
        ->check(sample_rate_range());
    cmd->callback([opt] { run_scenes(*opt); });
}

void run_scenes(const ScenesOptions &opt) {
    if (!opt.plot.empty()) {
        // A plot shows one scene, so a missing number is refused before anything is computed.
        if (!opt.n) throw UsageError("--plot needs a scene number: peq scenes N --plot FILE");
        peq_settings::Settings s;
        s.scene = opt.n;
        s.source = "scene " + std::to_string(opt.n);
        ResponseOptions ro;
        ro.rate = opt.rate;
        write_plot(compute_response(s, ro), opt.plot, plot_format_for(opt.plot));
        std::cerr << "wrote " << opt.plot << "\n";
    }
    // Also reached after a plot, so --plot prints the scene's table as well.
    if (opt.n) {
        print_scene(opt.n);
        return;
    }
    std::printf(
        "Shelves have the fixed Q 0.71; gains in dB; every channel runs the scene's one "
        "group.\n\n");
    for (int n = 1; n <= PEQ_SCENE_COUNT; ++n) {
        print_scene(n);
        std::printf("\n");
    }
}

}  // namespace peq_tool
