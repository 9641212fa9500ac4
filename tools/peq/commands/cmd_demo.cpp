// `peq demo`: a test signal through a scene, with its response plot.
#include "cmd_demo.hpp"

#include <cerrno>
#include <cmath>
#include <complex>
#include <fftw3.h>
#include <iostream>
#include <numbers>
#include <random>
#include <sys/stat.h>

#include "audio_io.hpp"
#include "process_file.hpp"
#include "errors.hpp"
#include "plot.hpp"
#include "progress.hpp"
#include "safe_output.hpp"

namespace peq_tool {

namespace {

constexpr int rate = PEQ_DEFAULT_SAMPLE_RATE;

// A logarithmic sine sweep, 20 Hz to 20 kHz.
std::vector<double> log_sweep(double seconds) {
    const double f1 = 20, f2 = 20000, T = seconds;
    const double k = std::log(f2 / f1);
    std::vector<double> x(static_cast<size_t>(T * rate));
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        x[i] = std::sin(2 * std::numbers::pi * f1 * T / k * (std::exp(t / T * k) - 1));
    }
    return x;
}

// Pink noise: white noise shaped to 1/f power in the frequency domain.
std::vector<double> pink_noise(size_t n) {
    std::mt19937 rng(20160707);
    std::uniform_real_distribution<double> phase(0, 2 * std::numbers::pi);
    fftw_complex *X = fftw_alloc_complex(n / 2 + 1);
    double *x = fftw_alloc_real(n);
    X[0][0] = X[0][1] = 0;
    for (size_t k = 1; k <= n / 2; ++k) {
        const auto c = std::polar(1.0 / std::sqrt(static_cast<double>(k)), phase(rng));
        X[k][0] = c.real(), X[k][1] = c.imag();
    }
    fftw_plan plan = fftw_plan_dft_c2r_1d(static_cast<int>(n), X, x, FFTW_ESTIMATE);
    fftw_execute(plan);
    std::vector<double> out(x, x + n);
    fftw_destroy_plan(plan);
    fftw_free(X);
    fftw_free(x);
    double peak = 0;
    for (double v : out) peak = std::max(peak, std::fabs(v));
    for (double &v : out) v /= peak;
    return out;
}

}  // namespace

void setup_subcommand_demo(CLI::App &app) {
    auto opt = std::make_shared<DemoOptions>();
    auto *cmd = app.add_subcommand(
        "demo", "Make a test signal, equalize it with a scene, plot the response");
    cmd->add_option("--scene", opt->scene, "Scene to use (default 5)")
        ->check(CLI::Range(1, PEQ_SCENE_COUNT));
    cmd->add_option("--dir", opt->dir, "Folder for the results (default ./peq-demo)");
    cmd->callback([opt] { run_demo(*opt); });
}

void run_demo(const DemoOptions &opt) {
    if (mkdir(opt.dir.c_str(), 0777) != 0 && errno != EEXIST)
        throw Failure(opt.dir + ": cannot create the folder");
    // Both channels: a sweep at -6 dBFS, half a second of silence, pink noise at -6 dBFS peak.
    auto signal = log_sweep(4.0);
    signal.resize(signal.size() + rate / 2, 0.0);
    for (double v : pink_noise(4 * rate)) signal.push_back(v);
    std::vector<int32_t> frames(signal.size() * 2);
    for (size_t i = 0; i < signal.size(); ++i)
        frames[2 * i] = frames[2 * i + 1] =
            static_cast<int32_t>(std::lround(signal[i] * 0.5 * 32767)) << 16;
    const std::string input = opt.dir + "/input.wav", output = opt.dir + "/output.wav";
    {
        SafeOutput out(input);
        AudioWriter w(out, AudioFormat{2, rate, SF_FORMAT_WAV | SF_FORMAT_PCM_16, {}},
                      static_cast<int64_t>(signal.size()));
        w.write(frames.data(), static_cast<int64_t>(signal.size()));
        w.close();
        out.commit();
    }
    ProcessJob job;
    job.stream.settings.scene = opt.scene;
    job.stream.settings.source = "scene " + std::to_string(opt.scene);
    auto result = process_file(input, output, job, nullptr);

    ResponseOptions ro;
    ro.measure = true;
    const auto set = compute_response(job.stream.settings, ro);
    const std::string svg = opt.dir + "/response.svg", png = opt.dir + "/response.png",
                      csv = opt.dir + "/response.csv";
    write_plot(set, svg, PlotFormat::svg);
    write_plot(set, png, PlotFormat::png);
    write_csv(set, csv);
    std::cout << "peq demo, scene " << opt.scene << " at " << rate << " Hz:\n"
              << "  " << input
              << "   test signal: 4 s log sweep 20 Hz to 20 kHz, 0.5 s silence, 4 s pink noise\n"
              << "  " << output << "  the signal equalized by the library (" << result.summary
              << ")\n"
              << "  " << svg << ", " << png << "  response: designed, coefficient words, measured\n"
              << "  " << csv << "  the plotted curves as numbers\n";
}

}  // namespace peq_tool
