// The settings library's fits: a 10-filter import converted to record
// values (well under a second is the goal; a few milliseconds is usual), a
// 10-band fit of a target curve, and a file of 35,000 filter lines (the
// readers' bookkeeping stays linear in the lines).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "peq_settings/cookbook.hpp"
#include "peq_settings/settings.hpp"
#include "peq_settings/target.hpp"

namespace {

const char *autoeq =
    "Preamp: -6.1 dB\n"
    "Filter 1: ON LSC Fc 105 Hz Gain 5.5 dB Q 0.70\n"
    "Filter 2: ON PK Fc 180 Hz Gain -3.2 dB Q 0.61\n"
    "Filter 3: ON PK Fc 1330 Hz Gain 2.4 dB Q 1.41\n"
    "Filter 4: ON PK Fc 2990 Hz Gain -4.1 dB Q 2.07\n"
    "Filter 5: ON PK Fc 4560 Hz Gain 3.6 dB Q 3.30\n"
    "Filter 6: ON PK Fc 6100 Hz Gain -2.6 dB Q 4.58\n"
    "Filter 7: ON PK Fc 8020 Hz Gain 1.9 dB Q 1.22\n"
    "Filter 8: ON PK Fc 9750 Hz Gain -1.2 dB Q 5.00\n"
    "Filter 9: ON PK Fc 12400 Hz Gain 0.9 dB Q 2.90\n"
    "Filter 10: ON HSC Fc 10000 Hz Gain -2.3 dB Q 0.70\n";

void BM_ImportTenFilters(benchmark::State &state) {
    for (auto _ : state) {
        auto r = peq_settings::read_import(autoeq, "ParametricEQ.txt", 48000);
        benchmark::DoNotOptimize(r.settings.groups.data());
    }
}
BENCHMARK(BM_ImportTenFilters)->Unit(benchmark::kMillisecond);

void BM_FitTargetTenBands(benchmark::State &state) {
    const auto r = peq_settings::read_import(autoeq, "ParametricEQ.txt", 48000);
    const auto &bands = r.settings.groups.at(0).bands;
    auto target = [&](double f) {
        double db = 0;
        for (const auto &b : bands) {
            peq_settings::Biquad s;
            peq_settings::cookbook_biquad(*b.cookbook, 48000, s);
            db += peq_settings::magnitude_db(s, std::pow(std::sin(M_PI * f / 48000), 2));
        }
        return db;
    };
    for (auto _ : state) {
        auto fit = peq_settings::fit_target(target, 10, 48000);
        benchmark::DoNotOptimize(fit.bands.data());
    }
}
BENCHMARK(BM_FitTargetTenBands)->Unit(benchmark::kMillisecond);

void BM_ImportManyFilterLines(benchmark::State &state) {
    std::string text;
    for (int i = 0; i < 35000; ++i) text += "Filter: ON PK Fc 1000 Hz Gain -3 dB Q 1\n";
    for (auto _ : state) {
        auto r = peq_settings::read_import(text, "many.txt", 48000);
        benchmark::DoNotOptimize(r.errors.data());
    }
}
BENCHMARK(BM_ImportManyFilterLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
