// `peq design`: one band's coefficient record, as the library computes it.
#include "cmd_design.hpp"

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "peq_predict/biquad_double.hpp"
#include "errors.hpp"
#include "numeric_options.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "peq_settings/settings.hpp"

namespace peq_tool {

void setup_subcommand_design(CLI::App &app) {
    auto opt = std::make_shared<DesignOptions>();
    auto *cmd = app.add_subcommand("design", "Print the coefficient record of one band");
    cmd->add_option("--type", opt->type, "peak, lowshelf, highshelf, lowpass or highpass")
        ->required()
        ->check(CLI::IsMember({"peak", "lowshelf", "highshelf", "lowpass", "highpass"}));
    namespace lim = peq_settings::limits;
    cmd->add_option("--fc", opt->fc, "Centre or corner frequency in Hz")
        ->required()
        ->check(finite_in(lim::min_freq_hz, lim::max_freq_hz, "a frequency in Hz"));
    auto *gain = cmd->add_option("--gain", opt->gain, "Gain in dB (peak and shelves)")
                     ->check(finite_in(lim::min_gain_db, lim::max_shelf_gain_db, "a gain in dB"));
    auto *q = cmd->add_option("--q", opt->q,
                              "Quality factor (peak; shelves and crossovers have a fixed 0.71)")
                  ->check(finite_in(lim::min_q, lim::max_q, "a Q"));
    cmd->add_option("--rate", opt->rate,
                    with_default("Sampling rate in Hz", PEQ_DEFAULT_SAMPLE_RATE))
        ->check(sample_rate_range());
    cmd->add_flag("--json", opt->json, "Print JSON");
    cmd->callback([opt, gain, q] {
        opt->gain_given = gain->count() > 0;
        opt->q_given = q->count() > 0;
        run_design(*opt);
    });
}

void run_design(const DesignOptions &opt) {
    namespace lim = peq_settings::limits;
    const bool crossover = opt.type == "lowpass" || opt.type == "highpass";
    if (!crossover && !opt.gain_given)
        throw UsageError("--gain is required for --type " + opt.type);
    if (opt.type == "peak" && !opt.q_given) throw UsageError("--q is required for --type peak");
    if (opt.fc <= 0 || opt.fc >= opt.rate / 2.0)
        throw UsageError("--fc " + CLI::detail::to_string(opt.fc) +
                         " Hz is out of range: accepted above 0 and below " +
                         CLI::detail::to_string(opt.rate / 2.0) + " Hz (half the sampling rate)");
    if (opt.type == "peak" && opt.gain > lim::max_peak_gain_db) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "--gain %+.1f dB is above %+.1f dB, the largest peak boost whose coefficient "
                      "words cannot saturate",
                      opt.gain, lim::max_peak_gain_db);
        throw UsageError(text);
    }

    peq_band band{peq_settings::to_tenths(opt.fc), peq_settings::to_tenths(opt.gain),
                  peq_settings::to_tenths(opt.q), PEQ_BAND_PEAK};
    if (opt.type == "lowshelf") band.type = PEQ_BAND_LOW_SHELF;
    if (opt.type == "highshelf") band.type = PEQ_BAND_HIGH_SHELF;
    if (opt.type == "lowpass") band.type = PEQ_BAND_LOWPASS;
    if (opt.type == "highpass") band.type = PEQ_BAND_LOWPASS + 1;
    if (crossover) band.gain = 0;
    if (band.type != PEQ_BAND_PEAK) band.q = 7;

    peq_coef coef{};
    const int32_t scale = crossover ? filterdesign_crossover(opt.rate, &band, &coef)
                                    : generate_coef(opt.rate, &band, &coef);
    // The doubles the library converted into these words.
    const peq::design::BiquadDouble d = crossover ? peq::design::crossover_double(opt.rate, band)
                                                  : peq::design::band_double(opt.rate, band);
    const int32_t words[6] = {coef.neg_a1, coef.b0, coef.b2, coef.scale, coef.neg_a2, coef.b1};
    const char *names[6] = {"neg_a1", "b0", "b2", "scale", "neg_a2", "b1"};
    const char *format = crossover ? "Q15" : "Q31";

    if (opt.json) {
        nlohmann::ordered_json j;
        j["type"] = opt.type;
        j["rate_hz"] = opt.rate;
        j["record"] = {{"fc", band.fc}, {"gain", band.gain}, {"q", band.q}, {"type", band.type}};
        nlohmann::ordered_json w;
        for (int k = 0; k < 6; ++k) w[names[k]] = words[k];
        j["words"] = w;
        j["word_format"] = format;
        j["scale"] = scale;
        j["double"] = {{"b0", d.b0}, {"b1", d.b1}, {"b2", d.b2},
                       {"a0", d.a0}, {"a1", d.a1}, {"a2", d.a2}};
        j["divisors"] = {{"feed_forward", d.d_ff}, {"feedback", d.d_fb}};
        j["normalised"] = {{"b0", d.b0 / d.a0 * d.d_fb / d.d_ff},
                           {"b1", d.b1 / d.a0 * d.d_fb / d.d_ff},
                           {"b2", d.b2 / d.a0 * d.d_fb / d.d_ff},
                           {"a1", d.a1 / d.a0},
                           {"a2", d.a2 / d.a0}};
        std::cout << j.dump(2) << "\n";
        return;
    }
    std::printf("%s at %d Hz: fc %.1f Hz", opt.type.c_str(), opt.rate, band.fc / 10.0);
    if (!crossover) std::printf(", gain %+.1f dB", band.gain / 10.0);
    if (band.type == PEQ_BAND_PEAK) std::printf(", Q %.1f", band.q / 10.0);
    std::printf("\nband record: fc %d, gain %d, q %d, type %d\n", band.fc, band.gain, band.q,
                band.type);
    std::printf("coefficient record (%s words divided by scale x a0, feedback negated):\n", format);
    for (int k = 0; k < 6; ++k) std::printf("  %-7s %12d\n", names[k], words[k]);
    std::printf("scale %d\n", scale);
    std::printf(
        "double design:\n  b0 %.17g\n  b1 %.17g\n  b2 %.17g\n  a0 %.17g\n  a1 %.17g\n  a2 %.17g\n",
        d.b0, d.b1, d.b2, d.a0, d.a1, d.a2);
    if (d.d_ff != d.d_fb)
        std::printf("  feed-forward divisor %.17g, feedback divisor %.17g\n", d.d_ff, d.d_fb);
    else
        std::printf("  divisor %.17g (scale x a0)\n", d.d_ff);
}

}  // namespace peq_tool
