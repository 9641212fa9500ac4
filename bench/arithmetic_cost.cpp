// What the library's 32-bit arithmetic costs while music plays: pink noise
// (20 Hz to 20 kHz, -20 dBFS RMS by default, a stand-in for music) through
// the 32-bit frame path, against a double-precision model of the same
// coefficient words (each section's H(z) from its words, run in direct form
// in double, times the gain stage's Q11 factor). Prints, per case and rate,
// the RMS of the difference (the arithmetic's noise) in dBFS, all of it and
// the part from 20 Hz to 20 kHz, and the largest departure of the delivered
// low end (Welch: cross spectrum over input spectrum, 1 Hz bins) from the
// words' response between 30 and 100 Hz, with its standard error.
//
//   peq_arithmetic_cost [SECONDS [LEVEL_DBFS]]   (default 30 s at -20 dBFS RMS)
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "peq/peq.h"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double full_scale = 2147483648.0;
constexpr int frame_len = 256;

struct Section {
    double b0, b1, b2, a1, a2;  // a0 = 1
};

// The words hold Q31 values divided by the scale, the feedback negated.
Section words_section(int rate, const peq_band &band) {
    peq_coef c{};
    generate_coef(rate, &band, &c);
    const double s = c.scale / full_scale;
    return {c.b0 * s, c.b1 * s, c.b2 * s, -c.neg_a1 * s, -c.neg_a2 * s};
}

std::complex<double> response(const std::vector<Section> &cascade, double f, int rate) {
    const std::complex<double> z1 = std::polar(1.0, -2 * pi * f / rate), z2 = z1 * z1;
    std::complex<double> h = 1;
    for (const auto &s : cascade)
        h *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
    return h;
}

// Pink noise from 20 Hz to 20 kHz (or 0.45 of the rate), its spectrum made
// in one inverse FFT: Gaussian bins of power 1/f.
std::vector<double> pink_noise(size_t n, int rate, double rms_dbfs) {
    std::vector<double> x(n);
    fftw_complex *X = fftw_alloc_complex(n / 2 + 1);
    std::mt19937_64 rng(20270103);
    std::normal_distribution<double> g;
    const double top = std::min(20000.0, 0.45 * rate);
    for (size_t k = 0; k <= n / 2; ++k) {
        const double f = static_cast<double>(k) * rate / static_cast<double>(n);
        const double a = f >= 20 && f <= top ? 1 / std::sqrt(f) : 0;
        X[k][0] = g(rng) * a;
        X[k][1] = g(rng) * a;
    }
    fftw_plan p = fftw_plan_dft_c2r_1d(static_cast<int>(n), X, x.data(), FFTW_ESTIMATE);
    fftw_execute(p);
    fftw_destroy_plan(p);
    fftw_free(X);
    double sum2 = 0;
    for (double v : x) sum2 += v * v;
    const double scale =
        std::pow(10.0, rms_dbfs / 20) * full_scale / std::sqrt(sum2 / static_cast<double>(n));
    for (auto &v : x) v = std::nearbyint(std::clamp(v * scale, -full_scale, full_scale - 1));
    return x;
}

// The library's 32-bit path, one channel, primed past its sweep.
std::vector<double> run_library(const std::vector<peq_band> &bands, int rate,
                                const std::vector<double> &in) {
    peq_ppp_desc desc{};
    peq_query_ppp_mem(&desc);
    std::vector<std::max_align_t> block(
        static_cast<size_t>(desc.block_size) / sizeof(std::max_align_t) + 1);
    desc.block_base = block.data();
    peq_ppp_init(&desc);
    peq_frame_params p;
    std::memset(&p, 0, sizeof p);
    std::vector<int32_t> buf_in(frame_len), buf_out(frame_len);
    p.in_buf = buf_in.data();
    p.out_buf = buf_out.data();
    p.frame_len = frame_len;
    p.bits_per_sample = 32;
    p.sample_rate = rate;
    p.channel_count = 1;
    p.channel_mask = 1;
    p.max_updates = PEQ_MAX_UPDATES_ALL;
    p.band_count[0] = static_cast<int32_t>(bands.size());
    for (size_t b = 0; b < bands.size(); ++b) p.bands[0][b] = bands[b];
    peq_frame_info info;
    for (int guard = 0; guard < 100; ++guard) {
        peq_ppp_frame(&desc, &p, &info);
        if (info.channel_volume[0] == 0) break;  // the sweep is over
    }
    std::vector<double> out;
    out.reserve(in.size());
    for (size_t at = 0; at + frame_len <= in.size(); at += frame_len) {
        for (int i = 0; i < frame_len; ++i)
            buf_in[static_cast<size_t>(i)] = static_cast<int32_t>(in[at + static_cast<size_t>(i)]);
        peq_ppp_frame(&desc, &p, &info);
        for (int i = 0; i < frame_len; ++i) out.push_back(buf_out[static_cast<size_t>(i)]);
    }
    return out;
}

std::vector<double> run_model(const std::vector<Section> &cascade, double gain,
                              const std::vector<double> &in, size_t n) {
    std::vector<double> y(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n));
    for (const auto &s : cascade) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (auto &v : y) {
            const double out = s.b0 * v + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
            x2 = x1, x1 = v, y2 = y1, y1 = out;
            v = out;
        }
    }
    for (auto &v : y) v *= gain;
    return y;
}

struct Spectra {
    double departure_db, error_db;  // 30 to 100 Hz
    double audible_share;           // of the noise's power, 20 Hz to 20 kHz
};

// The largest |delivered| - |words| in dB from 30 to 100 Hz, the largest
// standard error of the delivered magnitude there, and the share of the
// noise `e` that lies from 20 Hz to 20 kHz.
Spectra spectra(const std::vector<double> &x, const std::vector<double> &y,
                const std::vector<double> &e, size_t skip, int rate,
                const std::vector<Section> &cascade, double gain) {
    const size_t seg = static_cast<size_t>(rate);  // 1 Hz bins
    const size_t bins = seg / 2 + 1;
    std::vector<std::complex<double>> sxy(bins);
    std::vector<double> sxx(bins), syy(bins), see(bins), t(seg), w(seg);
    for (size_t i = 0; i < seg; ++i)
        w[i] = 0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i) / static_cast<double>(seg));
    fftw_complex *X = fftw_alloc_complex(bins), *Y = fftw_alloc_complex(bins);
    fftw_plan px = fftw_plan_dft_r2c_1d(static_cast<int>(seg), t.data(), X, FFTW_ESTIMATE);
    fftw_plan py = fftw_plan_dft_r2c_1d(static_cast<int>(seg), t.data(), Y, FFTW_ESTIMATE);
    double segments = 0;
    for (size_t at = skip; at + seg <= y.size(); at += seg / 2, ++segments) {
        for (size_t i = 0; i < seg; ++i) t[i] = x[at + i] * w[i];
        fftw_execute(px);
        for (size_t i = 0; i < seg; ++i) t[i] = e[at + i] * w[i];
        fftw_execute(py);
        for (size_t k = 0; k < bins; ++k) see[k] += Y[k][0] * Y[k][0] + Y[k][1] * Y[k][1];
        for (size_t i = 0; i < seg; ++i) t[i] = y[at + i] * w[i];
        fftw_execute(py);
        for (size_t k = 0; k < bins; ++k) {
            const std::complex<double> a(X[k][0], X[k][1]), b(Y[k][0], Y[k][1]);
            sxy[k] += std::conj(a) * b;
            sxx[k] += std::norm(a);
            syy[k] += std::norm(b);
        }
    }
    fftw_destroy_plan(px);
    fftw_destroy_plan(py);
    fftw_free(X);
    fftw_free(Y);
    double worst = 0, error = 0;
    for (size_t k = 30; k <= 100; ++k) {
        const double delivered = std::abs(sxy[k] / sxx[k]) / gain;
        const double d =
            20 * std::log10(delivered / std::abs(response(cascade, static_cast<double>(k), rate)));
        if (std::fabs(d) > std::fabs(worst)) worst = d;
        const double coherence = std::norm(sxy[k]) / (sxx[k] * syy[k]);
        error = std::max(error, 20 / std::log(10.0) *
                                    std::sqrt((1 - coherence) / (2 * 0.9 * segments * coherence)));
    }
    double all = 0, audible = 0;
    for (size_t k = 0; k < bins; ++k) {
        all += see[k];
        if (k >= 20 && k <= 20000) audible += see[k];
    }
    return {worst, error, audible / all};
}

struct Case {
    const char *name;
    std::vector<peq_band> bands;  // record units: 0.1 Hz, 0.1 dB, Q tenths
    std::vector<int> rates;
};

}  // namespace

int main(int argc, char **argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30;
    const double level = argc > 2 ? std::atof(argv[2]) : -20;
    // A typical AutoEQ headphone file (tests/tool/fixtures/autoeq_ParametricEQ.txt
    // in record units): a low shelf, eight peaks and a high shelf.
    const std::vector<peq_band> autoeq = {
        {1050, 55, 7, PEQ_BAND_LOW_SHELF}, {1800, -32, 6, PEQ_BAND_PEAK},
        {13300, 24, 14, PEQ_BAND_PEAK},    {29900, -41, 21, PEQ_BAND_PEAK},
        {45600, 36, 33, PEQ_BAND_PEAK},    {61000, -26, 46, PEQ_BAND_PEAK},
        {80200, 19, 12, PEQ_BAND_PEAK},    {97500, -12, 50, PEQ_BAND_PEAK},
        {124000, 9, 29, PEQ_BAND_PEAK},    {100000, -23, 7, PEQ_BAND_HIGH_SHELF}};
    const std::vector<peq_band> shelf = {{300, 60, 7, PEQ_BAND_LOW_SHELF}};
    const std::vector<Case> cases = {
        {"AutoEQ file (LSC, 8 PK, HSC)", autoeq, {44100, 48000, 96000}},
        {"LSC 30 Hz +6 dB", shelf, {48000, 96000, 192000, 384000}}};
    // The gain stage at master gain 0: 6 dB of headroom, table entry 28.
    const double gain = CONVERTDB2DCTABLE[(0 - PEQ_MASTER_GAIN_HEADROOM) / 5 + 40] / 2048.0;
    std::printf("pink noise 20 Hz - 20 kHz at %.0f dBFS RMS, %.0f s, 32-bit path, frames of %d\n",
                level, seconds, frame_len);
    std::printf("%-30s %7s %12s %12s %28s\n", "case", "rate", "noise dBFS", "20 Hz-20 kHz",
                "30-100 Hz vs words (dB)");
    for (const auto &c : cases)
        for (int rate : c.rates) {
            const size_t n = static_cast<size_t>(seconds * rate) / frame_len * frame_len;
            const auto x = pink_noise(n, rate, level);
            const auto y = run_library(c.bands, rate, x);
            std::vector<Section> cascade;
            for (const auto &b : c.bands) cascade.push_back(words_section(rate, b));
            const auto model = run_model(cascade, gain, x, y.size());
            // Half a second for the model's start from rest to die away.
            const size_t skip = static_cast<size_t>(rate) / 2;
            double e2 = 0;
            for (size_t i = skip; i < y.size(); ++i) e2 += (y[i] - model[i]) * (y[i] - model[i]);
            const double noise_db = 10 * std::log10(e2 / static_cast<double>(y.size() - skip)) -
                                    20 * std::log10(full_scale);
            std::vector<double> e(y.size());
            for (size_t i = 0; i < y.size(); ++i) e[i] = y[i] - model[i];
            const Spectra sp = spectra(x, y, e, skip, rate, cascade, gain);
            std::printf("%-30s %7d %12.1f %12.1f %+17.3f (+-%.3f)\n", c.name, rate, noise_db,
                        noise_db + 10 * std::log10(sp.audible_share), sp.departure_db, sp.error_db);
        }
    return 0;
}
