// `peq response`: the frequency response of every active band group, and
// for imports the curve the source program realises beside it.
#include "cmd_response.hpp"

#include <iostream>

#include "cli_settings.hpp"
#include "numeric_options.hpp"
#include "errors.hpp"
#include "frame_length.hpp"
#include "plot.hpp"
#include "warnings.hpp"
#include "zero_phase_advice.hpp"

namespace peq_tool {

// Computes the response of the settings and writes it as SVG, PNG, CSV or a mix of them. The
// settings are resolved at the chosen rate, then the frame length and the stream are checked, and
// only valid settings reach compute_response. All the outputs are drawn from that one result, so
// they show the same curves. Warnings and the "wrote" lines go to stderr, which keeps a CSV on
// stdout clean.
void setup_subcommand_response(CLI::App &app) {
    auto opt = std::make_shared<ResponseCommandOptions>();
    auto *cmd =
        app.add_subcommand("response", "Plot or tabulate the frequency response of the settings");
    opt->settings.add_to(*cmd, false);
    cmd->add_option("--rate", opt->rate,
                    with_default("Sampling rate in Hz", PEQ_DEFAULT_SAMPLE_RATE))
        ->check(sample_rate_range());
    cmd->add_option("--svg", opt->svg, "Write the plot as SVG");
    cmd->add_option("--png", opt->png, "Write the plot as PNG (1200 x 800)");
    cmd->add_option("--csv", opt->csv, "Write the curves as CSV ('-' for stdout)");
    cmd->add_flag("--measure", opt->measure,
                  "Also measure the response through the library's real frame path: long noise "
                  "whose averaged transfer function is what a listener gets");
    cmd->add_option("--bits", opt->bits, "Sample width of the measurement, 16 or 32 (default 32)")
        ->check(CLI::IsMember({16, 32}));
    cmd->add_option("--frame", opt->frame,
                    with_default("Frame length of the measurement and the zero-phase advice",
                                 PEQ_DEFAULT_FRAME_LEN));
    cmd->add_flag(
        "--as-device", opt->as_device,
        "Zero-phase custom bands as the record holds them (both passes at full gain), as peq "
        "process --as-device runs them; by default as peq process delivers them (halved gains)");
    cmd->callback([opt] { run_response(*opt); });
}

void run_response(const ResponseCommandOptions &opt) {
    // Resolved at the rate of the plot, so imported definitions are converted for the same rate
    // the curves are computed at.
    auto s = opt.settings.resolve(true, opt.rate);
    check_frame_length(opt.frame, s);
    std::vector<peq_settings::Diagnostic> errors;
    // Checked against the full channel count, as there is no audio file here to supply one.
    peq_settings::check_stream(s, opt.rate, PEQ_MAX_CHANNELS, errors);
    if (!errors.empty()) fail_with(errors, s.source);
    if (const auto advice = zero_phase_advice(s, opt.rate, opt.frame); !advice.empty())
        std::cerr << "warning: " << advice << "\n";
    ResponseOptions ro;
    ro.rate = opt.rate;
    ro.measure = opt.measure;
    ro.bits = opt.bits;
    ro.frame_len = opt.frame;
    ro.as_device = opt.as_device;
    // These warnings concern the halved gains of zero-phase bands, which --as-device does not use.
    if (!opt.as_device)
        for (const auto &d : peq_settings::zero_phase_gain_warnings(s))
            std::cerr << "warning: " << d.str() << "\n";
    const auto set = compute_response(s, ro);
    // The limit of 10.5 matches the rounding of "%.0f": a start of 10.4 Hz gives no note, one of
    // 23.7 Hz is reported as 24 Hz. Groups at or below the limit stay silent.
    for (const auto &g : set.groups)
        if (g.measured_from_hz > 10.5) {
            char hz[32];
            std::snprintf(hz, sizeof hz, "%.0f Hz", g.measured_from_hz);
            note(g.label + ": the measurement resolves the response from " + hz +
                 " up; below, the library's rounding at " + std::to_string(opt.rate) +
                 " Hz outweighs the stimulus, and the measured curve is left out");
        }
    if (!opt.svg.empty()) write_plot(set, opt.svg, PlotFormat::svg);
    if (!opt.png.empty()) write_plot(set, opt.png, PlotFormat::png);
    if (!opt.csv.empty()) write_csv(set, opt.csv);
    // With no output named, the curves go to stdout as CSV, so the command always produces
    // something.
    if (opt.svg.empty() && opt.png.empty() && opt.csv.empty()) write_csv(set, "-");
    for (const auto *p : {&opt.svg, &opt.png})
        if (!p->empty()) std::cerr << "wrote " << *p << "\n";
    // '-' is stdout, not a file, and gets no "wrote" line.
    if (!opt.csv.empty() && opt.csv != "-") std::cerr << "wrote " << opt.csv << "\n";
}

}  // namespace peq_tool
