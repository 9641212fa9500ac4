// Fitting bands to a target curve.
//
// The continuous search works in the cookbook family that equals the
// library's shapes (peaks of any Q, shelves of S 1), whose responses are
// cheap and smooth in their parameters: bands are placed one at a time at
// the largest remaining error, then all are refined together by
// Levenberg-Marquardt, first in least squares and then in ever higher
// powers of the error towards the largest error. Weak bands are moved to
// the largest error while that helps. Last (target_words.cpp), the bands
// become record values and each is searched again on the whole chain's
// response of coefficient words.
#include <algorithm>
#include <cmath>

#include "lattice.hpp"
#include "target_stages.hpp"
#include "peq_settings/convert.hpp"
#include "peq_settings/target.hpp"

namespace peq_settings {

namespace {

struct Param {
    BandType type;
    double lf, g, lq;  // log frequency, dB, log Q (peaks)
};

int param_count(const Param &p) {
    return p.type == BandType::peak ? 3 : 2;
}

CookbookFilter filter_of(const Param &p) {
    CookbookFilter f;
    f.type = p.type;
    f.freq_hz = std::exp(p.lf);
    f.gain_db = p.g;
    f.width_value = p.type == BandType::peak ? std::exp(p.lq) : butterworth_q;
    return f;
}

struct Fitter {
    int rate;
    Grid grid;
    std::vector<double> target;
    double f_lo, f_hi;
    std::vector<Param> bands;
    std::vector<std::vector<double>> db;  // each band's response on the grid

    Fitter(const std::function<double(double)> &want, int r) : rate(r), grid(fit_grid(r, 200)) {
        for (double f : grid.freq_hz) target.push_back(want(f));
        f_lo = 10.0;
        f_hi = 0.49 * r;
    }

    void clamp(Param &p) const {
        p.lf = std::clamp(p.lf, std::log(f_lo), std::log(f_hi));
        if (p.type == BandType::peak) {
            p.g = std::clamp(p.g, -30.0, limits::max_peak_gain_db);
            p.lq = std::clamp(p.lq, std::log(0.2), std::log(15.0));
        } else {
            p.g = std::clamp(p.g, -limits::max_shelf_gain_db, limits::max_shelf_gain_db);
        }
        keep_runnable(p);
    }

    // Only bands the rate runs (lattice.hpp), judged on their record values:
    // a fit must not end on a band its stream then refuses. One of 0 dB is
    // dropped at the end, wherever it sits.
    void keep_runnable(Param &p) const {
        const CookbookFilter f = filter_of(p);
        const peq_band b = record_band_of(f, rate);
        if (b.gain == 0 || detail::runs(b, rate)) return;
        const peq_band r = detail::runnable_band(b, rate);
        if (r.gain == 0) {
            p.g = 0;
            return;
        }
        LibraryValues v = library_values(f, rate);
        if (r.fc != b.fc) v.fc_hz = r.fc / 10.0;
        if (r.q != b.q) v.q = r.q / 10.0;
        const CookbookFilter moved = cookbook_of(p.type, v, rate);
        p.lf = std::log(moved.freq_hz);
        if (p.type == BandType::peak) p.lq = std::log(moved.width_value);
    }

    std::vector<double> response(const Param &p) const {
        Biquad s;
        cookbook_biquad(filter_of(p), rate, s);
        return magnitude_db(s, grid);
    }

    // target - model, without band `skip`.
    std::vector<double> residual(int skip = -1) const {
        std::vector<double> r = target;
        for (size_t k = 0; k < bands.size(); ++k)
            if (static_cast<int>(k) != skip)
                for (size_t i = 0; i < r.size(); ++i) r[i] -= db[k][i];
        return r;
    }

    static double max_abs(const std::vector<double> &v) {
        double m = 0;
        for (double x : v) m = std::max(m, std::fabs(x));
        return m;
    }

    // Levenberg-Marquardt over the bands in [first, last), on the error
    // weighted towards its power p. A small cost on every gain keeps two
    // bands from cancelling each other at large opposite gains.
    double refine(size_t first, size_t last, double p, int iterations) {
        std::vector<std::pair<size_t, int>> params;
        for (size_t k = first; k < last; ++k)
            for (int j = 0; j < param_count(bands[k]); ++j) params.push_back({k, j});
        const size_t n = params.size(), m = grid.size(), nb = last - first;
        if (n == 0) return 0;
        // Only while the bands find their places: the powers above 2 aim at
        // the largest error alone.
        const double gain_cost = p == 2.0 ? 0.03 : 0.0;
        auto errors = [&](const std::vector<double> &r, double scale,
                          const std::vector<Param> &bs) {
            std::vector<double> e;
            e.reserve(r.size() + nb);
            for (double x : r)
                e.push_back(
                    p == 2.0 ? -x : -x * std::pow(std::fabs(x) / scale + 1e-12, (p - 2.0) / 2.0));
            for (size_t k = first; k < last; ++k) e.push_back(gain_cost * bs[k].g);
            return e;
        };
        auto sum_sq = [](const std::vector<double> &e) {
            double s = 0;
            for (double x : e) s += x * x;
            return s;
        };
        double lambda = 1e-2;
        for (int it = 0; it < iterations; ++it) {
            const auto r = residual();
            const double scale = std::max(max_abs(r), 1e-6);
            const auto e = errors(r, scale, bands);
            const size_t me = e.size();
            const double cost = sum_sq(e);
            // Jacobian by forward differences of each band's response.
            std::vector<std::vector<double>> J(n, std::vector<double>(me));
            for (size_t c = 0; c < n; ++c) {
                const auto [k, j] = params[c];
                std::vector<Param> moved = bands;
                const double h = j == 1 ? 1e-3 : 1e-4;
                (j == 0 ? moved[k].lf : j == 1 ? moved[k].g : moved[k].lq) += h;
                const auto dk = response(moved[k]);
                std::vector<double> r2 = r;
                for (size_t i = 0; i < m; ++i) r2[i] -= dk[i] - db[k][i];
                const auto e2 = errors(r2, scale, moved);
                for (size_t i = 0; i < me; ++i) J[c][i] = (e2[i] - e[i]) / h;
            }
            std::vector<double> JtJ(n * n), Jte(n);
            for (size_t a = 0; a < n; ++a) {
                for (size_t i = 0; i < me; ++i) Jte[a] += J[a][i] * e[i];
                for (size_t b = a; b < n; ++b) {
                    double s = 0;
                    for (size_t i = 0; i < me; ++i) s += J[a][i] * J[b][i];
                    JtJ[a * n + b] = JtJ[b * n + a] = s;
                }
            }
            bool accepted = false;
            for (int tries = 0; tries < 8 && !accepted; ++tries) {
                std::vector<double> A = JtJ, x(n);
                for (size_t a = 0; a < n; ++a) A[a * n + a] += lambda * JtJ[a * n + a] + 1e-12;
                for (size_t a = 0; a < n; ++a) x[a] = -Jte[a];
                if (!solve(A, x, n)) {
                    lambda *= 10;
                    continue;
                }
                const auto saved = bands;
                const auto saved_db = db;
                for (size_t c = 0; c < n; ++c) {
                    const auto [k, j] = params[c];
                    (j == 0 ? bands[k].lf : j == 1 ? bands[k].g : bands[k].lq) += x[c];
                }
                for (size_t k = first; k < last; ++k) {
                    clamp(bands[k]);
                    db[k] = response(bands[k]);
                }
                if (sum_sq(errors(residual(), scale, bands)) < cost) {
                    accepted = true;
                    lambda = std::max(lambda / 3, 1e-7);
                } else {
                    bands = saved;
                    db = saved_db;
                    lambda *= 10;
                }
            }
            if (!accepted) break;
        }
        return max_abs(residual());
    }

    static bool solve(std::vector<double> &A, std::vector<double> &x, size_t n) {
        for (size_t c = 0; c < n; ++c) {
            size_t piv = c;
            for (size_t r = c + 1; r < n; ++r)
                if (std::fabs(A[r * n + c]) > std::fabs(A[piv * n + c])) piv = r;
            if (std::fabs(A[piv * n + c]) < 1e-300) return false;
            if (piv != c) {
                for (size_t k = 0; k < n; ++k) std::swap(A[c * n + k], A[piv * n + k]);
                std::swap(x[c], x[piv]);
            }
            for (size_t r = c + 1; r < n; ++r) {
                const double f = A[r * n + c] / A[c * n + c];
                for (size_t k = c; k < n; ++k) A[r * n + k] -= f * A[c * n + k];
                x[r] -= f * x[c];
            }
        }
        for (size_t c = n; c-- > 0;) {
            for (size_t k = c + 1; k < n; ++k) x[c] -= A[c * n + k] * x[k];
            x[c] /= A[c * n + c];
        }
        return true;
    }

    // Candidates for one more band where the residual is largest: a peak
    // there, or a shelf at either end; the one that lowers the error most
    // after refining it alone.
    void add_band() {
        const auto r = residual();
        const size_t m = r.size();
        size_t peak = 0;
        for (size_t i = 1; i < m; ++i)
            if (std::fabs(r[i]) > std::fabs(r[peak])) peak = i;
        std::vector<Param> candidates;
        {
            const double half = std::fabs(r[peak]) / 2;
            size_t lo = peak, hi = peak;
            while (lo > 0 && std::fabs(r[lo]) > half && r[lo] * r[peak] > 0) --lo;
            while (hi + 1 < m && std::fabs(r[hi]) > half && r[hi] * r[peak] > 0) ++hi;
            double bw = std::log2(grid.freq_hz[hi] / grid.freq_hz[lo]);
            if (lo == 0 || hi + 1 == m) bw *= 2;  // one side reached the end
            bw = std::clamp(bw, 0.1, 4.0);
            const double q = std::sqrt(std::exp2(bw)) / (std::exp2(bw) - 1.0);
            candidates.push_back(
                {BandType::peak, std::log(grid.freq_hz[peak]), r[peak], std::log(q)});
        }
        for (bool low : {true, false}) {
            // A shelf whose midpoint lies where the error at that end has halved.
            size_t i = low ? 0 : m - 1;
            const double g = r[i];
            if (low)
                while (i + 1 < m && std::fabs(r[i]) > std::fabs(g) / 2 && r[i] * g > 0) ++i;
            else
                while (i > 0 && std::fabs(r[i]) > std::fabs(g) / 2 && r[i] * g > 0) --i;
            candidates.push_back({low ? BandType::low_shelf : BandType::high_shelf,
                                  std::log(grid.freq_hz[i]), g, 0});
        }
        double best = 1e300;
        Param chosen = candidates[0];
        for (auto c : candidates) {
            clamp(c);
            bands.push_back(c);
            db.push_back(response(c));
            refine(bands.size() - 1, bands.size(), 2.0, 30);
            double sse = 0;
            for (double x : residual()) sse += x * x;
            if (sse < best) {
                best = sse;
                chosen = bands.back();
            }
            bands.pop_back();
            db.pop_back();
        }
        bands.push_back(chosen);
        db.push_back(response(chosen));
    }

    double polish() {
        double err = refine(0, bands.size(), 2.0, 60);
        for (double p : {4.0, 8.0, 16.0, 32.0}) err = refine(0, bands.size(), p, 40);
        return err;
    }
};

}  // namespace

std::vector<CookbookFilter> fit_cookbook_family(const std::function<double(double)> &target_db,
                                                int max_bands, int rate) {
    Fitter fit(target_db, rate);
    constexpr double good_enough_db = 0.02;
    double err = Fitter::max_abs(fit.target);
    while (static_cast<int>(fit.bands.size()) < max_bands && err > good_enough_db) {
        fit.add_band();
        err = fit.refine(0, fit.bands.size(), 2.0, 40);
    }
    if (!fit.bands.empty()) err = fit.polish();
    // A band may sit where it does little: try each in turn at the largest
    // error instead, weakest first, keeping every move that helps.
    constexpr double settled_db = 0.05;
    for (int attempts = 0, k = 0;
         err > settled_db && attempts < 2 * max_bands && !fit.bands.empty(); ++attempts) {
        std::vector<size_t> order(fit.bands.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return Fitter::max_abs(fit.db[a]) < Fitter::max_abs(fit.db[b]);
        });
        if (k >= static_cast<int>(order.size())) break;
        const size_t victim = order[static_cast<size_t>(k)];
        const auto saved = fit.bands;
        const auto saved_db = fit.db;
        fit.bands.erase(fit.bands.begin() + static_cast<long>(victim));
        fit.db.erase(fit.db.begin() + static_cast<long>(victim));
        fit.add_band();
        const double e = fit.polish();
        if (e < err - 1e-4) {
            err = e;
            k = 0;
        } else {
            fit.bands = saved;
            fit.db = saved_db;
            ++k;
        }
    }

    std::vector<CookbookFilter> out;
    for (const auto &p : fit.bands) out.push_back(filter_of(p));
    return out;
}

TargetFit fit_target(const std::function<double(double)> &target_db, int max_bands, int rate) {
    return fit_on_words(fit_cookbook_family(target_db, max_bands, rate), target_db, rate);
}

}  // namespace peq_settings
