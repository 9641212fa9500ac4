// The last stage of the target fit: the continuous result becomes record
// values, and each band is searched again on the response of the whole
// chain's coefficient words, on a finer grid than the continuous search's.
#include <algorithm>
#include <cmath>
#include <limits>

#include "lattice.hpp"
#include "peq_settings/convert.hpp"
#include "target_stages.hpp"

namespace peq_settings {

TargetFit fit_on_words(const std::vector<CookbookFilter> &filters,
                       const std::function<double(double)> &target_db, int rate) {
    std::vector<peq_band> rec;
    // The continuous search kept to bands the rate runs; their rounding
    // stays there too.
    for (const auto &f : filters)
        rec.push_back(detail::runnable_band(record_band_of(f, rate), rate));
    // On a finer grid than the continuous search's.
    const Grid g = fit_grid(rate, 400);
    std::vector<double> want_g;
    for (double f : g.freq_hz) want_g.push_back(target_db(f));
    std::vector<int32_t> q0;
    for (const auto &b : rec) q0.push_back(b.q);
    std::vector<std::vector<double>> words;
    for (const auto &b : rec) words.push_back(magnitude_db(record_biquad(rate, b), g));
    auto chain_without = [&](size_t k) {
        std::vector<double> sum(g.size(), 0.0);
        for (size_t j = 0; j < rec.size(); ++j)
            if (j != k)
                for (size_t i = 0; i < g.size(); ++i) sum[i] += words[j][i];
        return sum;
    };
    for (int pass = 0; pass < 4; ++pass) {
        bool changed = false;
        for (size_t k = 0; k < rec.size(); ++k) {
            const auto rest = chain_without(k);
            auto cost = [&](const peq_band &b) {
                // A 0 dB band is dropped below; any other must run.
                if (b.gain != 0 && !detail::runs(b, rate))
                    return std::numeric_limits<double>::infinity();
                auto sum = magnitude_db(record_biquad(rate, b), g);
                for (size_t i = 0; i < sum.size(); ++i) sum[i] += rest[i];
                return detail::error_stats(sum, want_g).cost();
            };
            // Near the continuous fit: a much sharper peak could slip
            // between the grid's points.
            auto limits = detail::record_limits(rec[k].type, rate);
            limits.q_min = std::max(limits.q_min, static_cast<int32_t>(std::lround(q0[k] / 1.25)));
            limits.q_max =
                std::min(limits.q_max, static_cast<int32_t>(std::lround(q0[k] * 1.25)) + 1);
            double c = 0;
            const peq_band best = detail::search_band(rec[k], limits, cost, c);
            if (best.fc != rec[k].fc || best.gain != rec[k].gain || best.q != rec[k].q) {
                rec[k] = best;
                words[k] = magnitude_db(record_biquad(rate, best), g);
                changed = true;
            }
        }
        if (!changed) break;
    }
    // Bands that round to nothing are dropped.
    rec.erase(std::remove_if(rec.begin(), rec.end(), [](const peq_band &b) { return b.gain == 0; }),
              rec.end());
    std::sort(rec.begin(), rec.end(),
              [](const peq_band &a, const peq_band &b) { return a.fc < b.fc; });

    TargetFit out;
    out.bands = rec;
    const Grid fine = fit_grid(rate, residual_points);
    std::vector<double> sum(fine.size(), 0.0), want;
    for (const auto &b : rec) add_magnitude_db(record_biquad(rate, b), fine, sum);
    for (double f : fine.freq_hz) want.push_back(target_db(f));
    const auto stats = detail::error_stats(sum, want);
    out.max_error_db = stats.max;
    out.rms_error_db = stats.rms;
    return out;
}

}  // namespace peq_settings
