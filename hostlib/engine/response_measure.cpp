#include "response_measure.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <fftw3.h>

#include "errors.hpp"
#include "instance.hpp"

namespace peq_tool {

namespace {

constexpr double pi = 3.14159265358979323846;

size_t next_pow2(size_t n) {
    size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// One instance running the groups, one channel each, past the sweep.
class FramePath {
  public:
    FramePath(const std::vector<std::vector<peq_band>> &groups, const peq_settings::Settings &s,
              const ResponseOptions &o)
        : C_(static_cast<int>(groups.size())), N_(o.frame_len), bits_(o.bits) {
        std::memset(&p_, 0, sizeof p_);
        p_.frame_len = N_;
        p_.bits_per_sample = o.bits;
        p_.sample_rate = o.rate;
        p_.channel_count = C_;
        p_.channel_mask = (1 << C_) - 1;
        p_.max_updates = PEQ_MAX_UPDATES_ALL;
        p_.master_gain = peq_settings::to_tenths(s.master_gain_db);
        p_.zero_phase = s.zero_phase ? 1 : 0;
        if (s.scene >= 1 && s.scene <= PEQ_SCENE_COUNT) {
            p_.scene_select = s.scene;
        } else {
            for (int c = 0; c < C_; ++c) {
                const auto &g = groups[static_cast<size_t>(c)];
                p_.group_map |= c << (3 * c);
                p_.band_count[c] = static_cast<int32_t>(g.size());
                for (size_t b = 0; b < g.size(); ++b) p_.bands[c][b] = g[b];
            }
        }
        const size_t fs = static_cast<size_t>(C_) * N_;
        in16_.resize(fs), out16_.resize(fs), in32_.resize(fs), out32_.resize(fs);
        p_.in_buf = bits_ == 16 ? static_cast<const void *>(in16_.data()) : in32_.data();
        p_.out_buf = bits_ == 16 ? static_cast<void *>(out16_.data()) : out32_.data();
        if (!inst_.prime(p_, p_.in_buf, p_.out_buf, info_).done)
            throw Failure("the regeneration sweep did not finish while measuring");
    }

    int channels() const { return C_; }
    int frame_len() const { return N_; }
    // The gain stage's factor: the measured curves leave it out.
    double gain() const { return master_gain_factor(p_.master_gain) / 2048.0; }

    // One frame: `in(i, c)` gives sample i of channel c, `out(i, c, v)` takes the output.
    template <typename In, typename Out>
    void frame(In in, Out out) {
        for (int i = 0; i < N_; ++i)
            for (int c = 0; c < C_; ++c) {
                const size_t k = static_cast<size_t>(i) * C_ + c;
                const int64_t v = in(i, c);
                in16_[k] = static_cast<int16_t>(v);
                in32_[k] = static_cast<int32_t>(v);
            }
        inst_.frame(p_, info_);
        if (peq_host_is_bypass(&p_, &info_))
            throw Failure("a bypass frame fell on the measurement");
        for (int i = 0; i < N_; ++i)
            for (int c = 0; c < C_; ++c) {
                const size_t k = static_cast<size_t>(i) * C_ + c;
                out(i, c,
                    bits_ == 16 ? static_cast<double>(out16_[k]) : static_cast<double>(out32_[k]));
            }
    }

  private:
    int C_, N_, bits_;
    peq_frame_params p_;
    Instance inst_;
    peq_frame_info info_;
    std::vector<int16_t> in16_, out16_;
    std::vector<int32_t> in32_, out32_;
};

// The largest stimulus no section can overload: the kernels round to a
// fixed step (the 32-bit kernel to multiples of 64 for shelves), so a loud
// stimulus measures the response, a quiet one mostly the rounding.
int64_t stimulus_amplitude(int bits, double max_gain) {
    int64_t a = bits == 16 ? (int64_t{1} << 14) : (int64_t{1} << 30);
    while (a > 2048 && static_cast<double>(a) * max_gain > (bits == 16 ? 16384.0 : 1073741824.0))
        a >>= 1;
    return a;
}

// Segments of about 0.7 s (1.5 Hz apart at 48 kHz), at least 128 of them
// averaged. In real time the library's rounding adds noise that grows
// towards low frequencies with the rate (poles closer to z = 1): more
// segments, up to 1024, are averaged until every bin from 20 Hz to 1 kHz
// is resolved. Zero-phase mode's block switching spreads much of the output
// over other frequencies, which no averaging takes away; there 128 do.
constexpr size_t welch_segments = 128, welch_segments_max = 1024;
constexpr double resolved_from_hz = 20;
// Below this frequency the stimulus is 30 dB louder than white noise.
constexpr double boost_corner_hz = 200;
constexpr double boost = 31.6;  // 30 dB
// The standard error of the measured magnitude beyond which a bin is not
// resolved, and the curve below it is left out.
constexpr double resolution_db = 0.05;

// The stimulus: white noise plus its low-passed copy (30 dB more below
// 200 Hz), uniform white at the base, its RMS a quarter of `amplitude`
// and its rare peaks beyond it clipped. The transfer function is taken
// against this very input, so its spectrum only sets where the rounding
// noise is outweighed.
class Stimulus {
  public:
    Stimulus(double rate, int64_t amplitude)
        : pole_(std::exp(-2 * pi * boost_corner_hz / rate)), amplitude_(amplitude) {
        const double white_rms = 1 / std::sqrt(3.0);
        const double low_rms = white_rms * boost * std::sqrt((1 - pole_) / (1 + pole_));
        scale_ = static_cast<double>(amplitude) / 4 /
                 std::sqrt(white_rms * white_rms + low_rms * low_rms);
    }
    double next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        const double white = static_cast<double>(state_ >> 11) / 9007199254740992.0 * 2 - 1;
        low_ = pole_ * low_ + (1 - pole_) * white;
        const double a = static_cast<double>(amplitude_);
        return std::clamp(std::floor((white + boost * low_) * scale_), -a, a);
    }

  private:
    double pole_, scale_, low_ = 0;
    int64_t amplitude_;
    uint64_t state_ = 0x2545F4914F6CDD1Dull;
};

void measure_noise(FramePath &path, const ResponseOptions &o, double max_gain, ResponseSet &set) {
    const int C = path.channels();
    const size_t N = static_cast<size_t>(path.frame_len());
    const size_t seg = next_pow2(static_cast<size_t>(o.rate) * 2 / 3), hop = seg / 2;
    // The first half second settles the block filtering; the output of the
    // enabled channels comes one frame late.
    const size_t settle = next_pow2(static_cast<size_t>(o.rate) / 2);
    const size_t delay = set.zero_phase ? N : 0;
    Stimulus noise(o.rate, stimulus_amplitude(o.bits, max_gain));

    double *t = fftw_alloc_real(seg);
    fftw_complex *T = fftw_alloc_complex(seg / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(seg), t, T, FFTW_ESTIMATE);
    std::vector<double> window(seg);
    for (size_t i = 0; i < seg; ++i)
        window[i] =
            0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i) / static_cast<double>(seg));
    auto spectrum = [&](const double *from, std::vector<std::complex<double>> &out) {
        for (size_t i = 0; i < seg; ++i) t[i] = from[i] * window[i];
        fftw_execute(plan);
        out.resize(seg / 2 + 1);
        for (size_t k = 0; k <= seg / 2; ++k) out[k] = {T[k][0], T[k][1]};
    };

    // The stream runs frame by frame; a segment is taken as soon as its
    // input and (delayed) output are in, and what lies before the next
    // segment is dropped, so memory stays at a few segments.
    std::vector<double> x;                                       // input from `base` on
    std::vector<std::vector<double>> y(static_cast<size_t>(C));  // output from `base` on
    size_t base = 0, next = settle, done = 0, produced = 0;
    const size_t bins = seg / 2 + 1;
    std::vector<std::vector<std::complex<double>>> sxy(static_cast<size_t>(C),
                                                       std::vector<std::complex<double>>(bins));
    std::vector<std::vector<double>> syy(static_cast<size_t>(C), std::vector<double>(bins));
    std::vector<double> sxx(bins);
    std::vector<std::complex<double>> X, Y;
    std::vector<double> in(N);
    // The standard error of |H| in dB from the coherence of a bin, with
    // half-overlapping Hann segments worth about 0.9 independent ones each.
    auto error_db = [&](size_t c, size_t b) {
        const double coherence = std::norm(sxy[c][b]) / std::max(sxx[b] * syy[c][b], 1e-300);
        if (!(coherence > 0)) return 1e9;
        return 20 / std::log(10.0) *
               std::sqrt(std::max(0.0, 1 - coherence) /
                         (2 * 0.9 * static_cast<double>(done) * coherence));
    };
    const size_t low_bin =
        static_cast<size_t>(resolved_from_hz * static_cast<double>(seg) / o.rate);
    const size_t kilohertz_bin = static_cast<size_t>(1000 * static_cast<double>(seg) / o.rate);
    auto resolved = [&] {
        for (size_t c = 0; c < static_cast<size_t>(C); ++c)
            for (size_t b = std::max<size_t>(low_bin, 1); b <= kilohertz_bin && b < bins; ++b)
                if (error_db(c, b) > resolution_db) return false;
        return true;
    };
    size_t target = welch_segments;
    while (done < target) {
        for (auto &v : in) v = noise.next();
        path.frame([&](int i, int) { return static_cast<int64_t>(in[static_cast<size_t>(i)]); },
                   [&](int i, int c, double v) {
                       if (c == 0) x.push_back(in[static_cast<size_t>(i)]);
                       y[static_cast<size_t>(c)].push_back(v);
                   });
        produced += N;
        while (done < target && produced >= next + seg + delay) {
            spectrum(x.data() + (next - base), X);
            for (size_t b = 0; b < bins; ++b) sxx[b] += std::norm(X[b]);
            for (int c = 0; c < C; ++c) {
                spectrum(y[static_cast<size_t>(c)].data() + (next - base) + delay, Y);
                for (size_t b = 0; b < bins; ++b) {
                    sxy[static_cast<size_t>(c)][b] += std::conj(X[b]) * Y[b];
                    syy[static_cast<size_t>(c)][b] += std::norm(Y[b]);
                }
            }
            ++done;
            next += hop;
            const size_t drop = next - base;
            x.erase(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(drop));
            for (auto &yc : y) yc.erase(yc.begin(), yc.begin() + static_cast<std::ptrdiff_t>(drop));
            base = next;
            if (done == target && !set.zero_phase && target < welch_segments_max && !resolved())
                target += welch_segments;
        }
    }
    for (int c = 0; c < C; ++c) {
        auto &g = set.groups[static_cast<size_t>(c)];
        const auto &pxy = sxy[static_cast<size_t>(c)];
        // The curve starts above the highest unresolved bin below 1 kHz.
        // In zero-phase mode the spread is part of what is delivered, and
        // the whole averaged curve is drawn.
        size_t first = 1;
        for (size_t b = 1; !set.zero_phase && b <= kilohertz_bin && b < bins; ++b)
            if (error_db(static_cast<size_t>(c), b) > resolution_db) first = b + 1;
        g.measured_from_hz = static_cast<double>(first) * o.rate / static_cast<double>(seg);
        for (double f : set.freqs) {
            // Linear between the two bins around f.
            const double pos =
                std::min(f * static_cast<double>(seg) / o.rate, static_cast<double>(seg / 2) - 1);
            const size_t b = static_cast<size_t>(pos);
            if (b < first) {
                g.measured_db.push_back(std::nan(""));
                g.measured_deg.push_back(std::nan(""));
                continue;
            }
            const double w = pos - static_cast<double>(b);
            const std::complex<double> h0 = pxy[b] / std::max(sxx[b], 1e-300),
                                       h1 = pxy[b + 1] / std::max(sxx[b + 1], 1e-300);
            const std::complex<double> h = ((1 - w) * h0 + w * h1) / path.gain();
            g.measured_db.push_back(db_of(h));
            g.measured_deg.push_back(deg_of(h));
        }
    }
    fftw_destroy_plan(plan);
    fftw_free(t);
    fftw_free(T);
}

}  // namespace

void measure_response(const std::vector<std::vector<peq_band>> &groups,
                      const peq_settings::Settings &settings, const ResponseOptions &options,
                      double max_gain, ResponseSet &set) {
    FramePath path(groups, settings, options);
    measure_noise(path, options, max_gain, set);
}

}  // namespace peq_tool
