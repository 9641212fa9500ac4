// Benchmarks of the signal path: whole frames through the real-time and the
// zero-phase paths, the kernels, the vector cascade on one section, the gain
// stage and one band design.
//
// A benchmark of a vector path also runs the C reference path in the same
// process and reports the ratio (vs_reference), one of a path above AVX2
// (AVX-512) runs the AVX2 path too (vs_avx2), and a zero-phase benchmark
// runs the real-time path of the same frame and reports its own cost as a
// multiple of it (vs_realtime); the two paths of a ratio are timed in
// alternating batches, so that a change of machine load weighs on both.
// Repeated, a frame benchmark also reports the lowest and the highest of
// each figure over its repetitions (the spread).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "signal/biquad_block.hpp"

namespace peq::bench {
namespace {

using clock = std::chrono::steady_clock;

double ns_since(clock::time_point start, int64_t count) {
    return std::chrono::duration<double, std::nano>(clock::now() - start).count() /
           static_cast<double>(count);
}

// The ratio of two paths' frame times, measured in alternating batches
// within one stretch of time, so that a change of machine load (other
// processes, frequency) weighs on both alike. `batch` frames of `a` alternate
// with batch / `slower` frames of `b`, five times; `fa` and `fb` run one frame.
template <typename A, typename B>
double time_ratio(int64_t batch, int64_t slower, A &&fa, B &&fb) {
    const int64_t nb = batch / slower < 4 ? 4 : batch / slower;
    double ta = 0, tb = 0;
    for (int round = 0; round < 5; ++round) {
        auto t0 = clock::now();
        for (int64_t i = 0; i < batch; ++i) fa();
        auto t1 = clock::now();
        for (int64_t i = 0; i < nb; ++i) fb();
        auto t2 = clock::now();
        ta += std::chrono::duration<double>(t1 - t0).count();
        tb += std::chrono::duration<double>(t2 - t1).count();
    }
    return (tb / static_cast<double>(nb)) / (ta / static_cast<double>(batch));
}

// Frames per alternating batch: a tenth of the benchmark's own iterations.
int64_t batch_of(const benchmark::State &state) {
    const int64_t n = state.iterations() / 10;
    return n < 16 ? 16 : n;
}

// The AVX2 path set, where the build has it and this CPU runs it.
Path avx2_paths() {
    for (const Path p : peq::signal::path_sets())
        if (std::string(p->name) == "avx2" && p->runs_here()) return p;
    return nullptr;
}

// The path set a benchmark runs: the named one, or the one chosen at load.
const peq::signal::PathSet &resolved(Path p) {
    return p == kEntry ? peq::signal::chosen_paths() : *p;
}

// Whether the path is above AVX2 in the dispatch's table (AVX-512), so that
// its gain over AVX2 is measured.
bool above_avx2(Path p) {
    const Path avx2 = avx2_paths();
    if (avx2 == nullptr) return false;
    for (const Path q : peq::signal::path_sets()) {
        if (q == avx2) return false;
        if (q == &resolved(p)) return true;
    }
    return false;
}

// A path the CPU lacks is skipped before anything runs on it.
bool skipped(benchmark::State &state, Path path) {
    if (path_available(path)) return false;
    state.SkipWithError("this CPU lacks the path");
    return true;
}

// Runs op for every iteration; nanoseconds per iteration.
template <typename Op>
double timed(benchmark::State &state, Op op) {
    const auto start = clock::now();
    for (auto _ : state) {
        op();
        benchmark::ClobberMemory();
    }
    return ns_since(start, state.iterations());
}

void frame(benchmark::State &state, FrameSetup s, Path path) {
    if (skipped(state, path)) return;
    Frames f(s, path);
    const double ns = timed(state, [&] { f.run(); });
    frame_counters(state, s, ns);
    if (!is_reference(path)) {
        Frames ref(s, &peq::signal::reference_paths());
        const double ratio = time_ratio(
            batch_of(state), 8, [&] { f.run(); }, [&] { ref.run(); });
        state.counters["vs_reference"] = ratio;
        state.counters["ref_ns_per_section_sample"] = ratio * ns / s.section_samples();
    }
    if (above_avx2(path)) {
        Frames avx2(s, avx2_paths());
        state.counters["vs_avx2"] = time_ratio(
            batch_of(state), 2, [&] { f.run(); }, [&] { avx2.run(); });
    }
    if (s.zero_phase != 0) {
        FrameSetup r = s;
        r.zero_phase = 0;
        Frames realtime(r, path);
        // The zero-phase frame's time over the real-time frame's.
        state.counters["vs_realtime"] = time_ratio(
            batch_of(state), 4, [&] { realtime.run(); }, [&] { f.run(); });
    }
}

// The vector cascade alone on one section, against the reference cascade.
void section(benchmark::State &state, FrameSetup s, Path path) {
    if (skipped(state, path)) return;
    Frames f(s, path);
    const double ns = timed(state, [&] { f.filter(); });
    state.counters["ns_per_section_sample"] = ns / s.section_samples();
    if (!is_reference(path)) {
        Frames ref(s, &peq::signal::reference_paths());
        state.counters["vs_reference"] = time_ratio(
            batch_of(state), 8, [&] { f.filter(); }, [&] { ref.filter(); });
    }
}

// One kernel call over 256 samples, contiguous or 8-channel interleaved.
template <typename Sample>
void kernel(benchmark::State &state, int32_t stride) {
    const int32_t n = 256;
    std::vector<Sample> buf(static_cast<size_t>(n * stride), Sample{1000});
    peq_coef coef{};
    const peq_band band = octave_band(5);
    generate_coef(kRate, &band, &coef);
    peq_state st{};
    const auto start = clock::now();
    for (auto _ : state) {
        if constexpr (sizeof(Sample) == 2) {
            peq::signal::biquad_block16_c(buf.data(), buf.data(), &coef, &st, stride, n);
        } else {
            peq::signal::biquad_block32_c(buf.data(), buf.data(), &coef, &st, stride, n);
        }
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_section_sample"] = ns_since(start, state.iterations()) / n;
}

// The master gain stage over one 8-channel frame, against the reference.
void gain(benchmark::State &state, int32_t bits, Path path) {
    if (skipped(state, path)) return;
    FrameSetup s;
    s.bits = bits;
    Frames f(s, path);
    const double ns = timed(state, [&] { f.gain(); });
    state.counters["ns_per_sample"] = ns / (static_cast<double>(s.channels) * s.frame_len);
    state.counters["x_realtime"] = s.frame_len * 1e9 / kRate / ns;
    if (!is_reference(path)) {
        Frames ref(s, &peq::signal::reference_paths());
        state.counters["vs_reference"] = time_ratio(
            batch_of(state), 4, [&] { f.gain(); }, [&] { ref.gain(); });
    }
}

// One band design, as the regeneration sweep runs it.
void design(benchmark::State &state, int32_t type) {
    peq_band band = octave_band(5);
    band.type = type;
    peq_coef coef{};
    int32_t g = 0;
    const auto start = clock::now();
    for (auto _ : state) {
        band.gain = 10 + (g++ & 63);  // a new design each time
        benchmark::DoNotOptimize(generate_coef(kRate, &band, &coef));
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_design"] = ns_since(start, state.iterations());
}

double lowest(const std::vector<double> &v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}
double highest(const std::vector<double> &v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// A frame benchmark, with the spread of its repetitions.
void register_frame(const std::string &name, const FrameSetup &s, Path p) {
    benchmark::RegisterBenchmark(name.c_str(), frame, s, p)
        ->ComputeStatistics("min", lowest)
        ->ComputeStatistics("max", highest);
}

void register_all() {
    // The entry point (the set chosen at load) and every other optimised set
    // this CPU runs.
    std::vector<Path> vector_paths{kEntry};
    for (const Path p : peq::signal::path_sets())
        if (p != &peq::signal::chosen_paths() && !is_reference(p) && p->runs_here())
            vector_paths.push_back(p);
    // The real-time frame path: 8 channels x 10 bands in both layouts and
    // widths, then stereo and mono.
    for (const int32_t bits : {16, 32})
        for (const int32_t planar : {0, 1})
            for (const int32_t channels : {8, 2, 1}) {
                if (planar != 0 && channels != 8) continue;
                FrameSetup s;
                s.bits = bits;
                s.planar = planar;
                s.channels = channels;
                for (const Path p : vector_paths)
                    register_frame("realtime/" + s.name() + "/" + path_name(p), s, p);
            }
    // The zero-phase frame path, 8 channels x 10 bands.
    for (const int32_t bits : {16, 32})
        for (const int32_t planar : {0, 1}) {
            FrameSetup s;
            s.bits = bits;
            s.planar = planar;
            s.zero_phase = 1;
            for (const Path p : vector_paths)
                register_frame("zerophase/" + s.name() + "/" + path_name(p), s, p);
        }
    // One section across 8 channels: the vector engine's own speed.
    for (const int32_t bits : {16, 32}) {
        FrameSetup s;
        s.bits = bits;
        s.bands = 1;
        for (const Path p : vector_paths)
            benchmark::RegisterBenchmark(("cascade/" + s.name() + "/" + path_name(p)).c_str(),
                                         section, s, p);
    }
    benchmark::RegisterBenchmark("kernel/16bit/stride1", kernel<int16_t>, 1);
    benchmark::RegisterBenchmark("kernel/16bit/stride8", kernel<int16_t>, 8);
    benchmark::RegisterBenchmark("kernel/32bit/stride1", kernel<int32_t>, 1);
    benchmark::RegisterBenchmark("kernel/32bit/stride8", kernel<int32_t>, 8);
    std::vector<Path> gain_paths{&peq::signal::reference_paths()};
    gain_paths.insert(gain_paths.end(), vector_paths.begin(), vector_paths.end());
    for (const int32_t bits : {16, 32})
        for (const Path p : gain_paths)
            benchmark::RegisterBenchmark(
                ("gain/" + std::to_string(bits) + "bit/8ch/" + path_name(p)).c_str(), gain, bits,
                p);
    benchmark::RegisterBenchmark("design/peak", design, PEQ_BAND_PEAK);
    benchmark::RegisterBenchmark("design/low_shelf", design, PEQ_BAND_LOW_SHELF);
}

}  // namespace

void register_benchmarks() {
    register_all();
}

}  // namespace peq::bench
