// One band design with the platform's tan and pow against the library's
// correctly rounded functions, and the four functions alone.
//
// Both variants run the library's design (peq_predict/biquad_double.hpp) and its
// conversion into words; the platform variant with std::tan and std::pow in
// place of the correctly rounded functions. Arguments cycle through bands
// over the usual rates, gains and Q values.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "peq_predict/biquad_double.hpp"
#include "design/coef_convert.hpp"
#include "peq_predict/crmath/crmath.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace {

using peq::design::q31_from_double;

std::vector<peq_band> bands(int32_t type) {
    std::vector<peq_band> out;
    const int32_t fcs[] = {200, 630, 1000, 3150, 10000, 25000, 63000, 120000, 160000, 200000};
    const int32_t gains[] = {-120, -60, -15, 0, 25, 60, 90, 120};
    for (const int32_t fc : fcs)
        for (const int32_t g : gains) out.push_back({fc, g, 3 + (fc % 17), type});
    return out;
}

constexpr int32_t kRates[] = {44100, 48000, 96000};

struct PlatformMath {
    static double tan(double x) { return std::tan(x); }
    static double sin(double x) { return std::sin(x); }
    static double cos(double x) { return std::cos(x); }
    static double exp10(double y) { return std::pow(10.0, y); }
};

// The peaking design of the library with the C library's tan and pow.
int32_t peak_platform(int32_t sample_rate, const peq_band *band, peq_coef *coef) {
    return peq::design::coef_from_design<q31_from_double>(
        peq::design::peak_double<PlatformMath>(sample_rate, *band), coef);
}

template <int32_t (*Design)(int32_t, const peq_band *, peq_coef *)>
void BM_PeakDesign(benchmark::State &state) {
    const std::vector<peq_band> b = bands(0);
    peq_coef coef{};
    size_t i = 0;
    for (auto _ : state) {
        Design(kRates[i % 3], &b[i % b.size()], &coef);
        benchmark::DoNotOptimize(coef);
        ++i;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PeakDesign<peak_platform>)->Name("peak_design/platform");
BENCHMARK(BM_PeakDesign<filterdesign_peak>)->Name("peak_design/crmath");

void BM_ShelfDesign(benchmark::State &state) {
    const std::vector<peq_band> b = bands(1);
    peq_coef coef{};
    size_t i = 0;
    for (auto _ : state) {
        filterdesign_shelving(kRates[i % 3], &b[i % b.size()], &coef);
        benchmark::DoNotOptimize(coef);
        ++i;
    }
}
BENCHMARK(BM_ShelfDesign)->Name("shelf_design/crmath");

std::vector<double> args(double lo, double hi) {
    std::vector<double> v(1024);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = lo + (hi - lo) * (static_cast<double>(i) + 0.37) / static_cast<double>(v.size());
    return v;
}

template <double (*F)(double)>
void BM_Function(benchmark::State &state) {
    const std::vector<double> v = args(static_cast<double>(state.range(0)) / 1000.0,
                                       static_cast<double>(state.range(1)) / 1000.0);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(v[i++ & 1023]));
    }
}

double std_tan(double x) {
    return std::tan(x);
}
double std_sin(double x) {
    return std::sin(x);
}
double std_cos(double x) {
    return std::cos(x);
}
double std_exp10(double y) {
    return std::pow(10.0, y);
}

BENCHMARK(BM_Function<std_tan>)->Name("tan/platform")->Args({1, 1570});
BENCHMARK(BM_Function<peq::crmath::cr_tan>)->Name("tan/crmath")->Args({1, 1570});
BENCHMARK(BM_Function<std_sin>)->Name("sin/platform")->Args({1, 3141});
BENCHMARK(BM_Function<peq::crmath::cr_sin>)->Name("sin/crmath")->Args({1, 3141});
BENCHMARK(BM_Function<std_cos>)->Name("cos/platform")->Args({1, 3141});
BENCHMARK(BM_Function<peq::crmath::cr_cos>)->Name("cos/crmath")->Args({1, 3141});
BENCHMARK(BM_Function<std_exp10>)->Name("exp10/platform")->Args({-1200, 1200});
BENCHMARK(BM_Function<peq::crmath::cr_exp10>)->Name("exp10/crmath")->Args({-1200, 1200});

}  // namespace

BENCHMARK_MAIN();
