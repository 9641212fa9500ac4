/*
 * Handles band records whose frequency, gain and Q are whole numbers: keeps them in range,
 * searches them for the lowest cost and makes them acceptable to the host library. record_limits
 * gives the range for a type and rate, and clamp holds a record inside it. search_band walks from
 * a start record to neighbours that lower the caller's cost. runnable_band alters a record that
 * peq_host_band_check refuses, and as a last resort sets its gain to 0.
 */
#include "lattice.hpp"

#include <algorithm>
#include <cmath>

#include "peq_host.h"
#include "peq_settings/settings.hpp"

namespace peq_settings::detail {

RecordLimits record_limits(int32_t type, int rate) {
    RecordLimits l;
    // One step below half the sample rate, so the limit itself is never reached.
    l.fc_max = to_tenths(rate / 2.0) - 1;
    l.gain_min = to_tenths(limits::min_gain_db);
    l.gain_max =
        to_tenths(type == PEQ_BAND_PEAK ? limits::max_peak_gain_db : limits::max_shelf_gain_db);
    return l;
}

void clamp(peq_band &b, const RecordLimits &l) {
    b.fc = std::clamp(b.fc, l.fc_min, l.fc_max);
    b.gain = std::clamp(b.gain, l.gain_min, l.gain_max);
    // A shelf's Q is fixed at 7 whatever the caller passed.
    b.q = b.type == PEQ_BAND_PEAK ? std::clamp(b.q, l.q_min, l.q_max) : 7;
}

bool runs(const peq_band &band, int rate) {
    return peq_host_band_check(rate, &band, nullptr, 0) == PEQ_HOST_BAND_OK;
}

peq_band runnable_band(peq_band b, int rate) {
    if (runs(b, rate)) return b;
    if (b.type == PEQ_BAND_PEAK &&
        peq_host_band_check(rate, &b, nullptr, 0) == PEQ_HOST_BAND_RESONATES) {
        // The poles' gap to the unit circle shrinks as Q rises: the last Q
        // of 0.1 .. q that does not keep a tone.
        auto resonates = [&](int32_t q) {
            peq_band t = b;
            t.q = q;
            return peq_host_band_check(rate, &t, nullptr, 0) == PEQ_HOST_BAND_RESONATES;
        };
        // Bisection with lo quiet and hi resonating. From q 40 with 12 the last quiet value, mid
        // runs 20, 10, 15, 12, 13 and lo ends at 12. If even 1 resonates, q becomes 1 and the
        // frequency is tried next.
        int32_t lo = 1, hi = b.q;
        if (!resonates(lo)) {
            while (hi - lo > 1) {
                const int32_t mid = lo + (hi - lo) / 2;
                (resonates(mid) ? hi : lo) = mid;
            }
        }
        b.q = lo;
        if (runs(b, rate)) return b;
    }
    const int32_t floor = peq_host_band_fc_floor(rate, &b),
                  limit = peq_host_band_fc_limit(rate, &b);
    // std::clamp needs its bounds in order, hence the second test.
    if (floor > 0 && limit >= floor) {
        b.fc = std::clamp(b.fc, floor, limit);
        if (runs(b, rate)) return b;
    }
    b.gain = 0;
    return b;
}

peq_band search_band(peq_band start, const RecordLimits &limits,
                     const std::function<double(const peq_band &)> &cost, double &best_cost) {
    clamp(start, limits);
    RecordLimits l = limits;
    // Rounds outwards and only ever tightens the limits. Gain is not narrowed.
    auto narrow = [](int32_t &lo, int32_t &hi, int32_t at) {
        lo = std::max(lo, static_cast<int32_t>(std::floor(at / search_span)));
        hi = std::min(hi, static_cast<int32_t>(std::ceil(at * search_span)));
    };
    narrow(l.fc_min, l.fc_max, start.fc);
    narrow(l.q_min, l.q_max, start.q);
    peq_band best = start;
    best_cost = cost(best);
    const bool peak = best.type == PEQ_BAND_PEAK;
    auto attempt = [&](peq_band b) {
        clamp(b, l);
        // A move that clamping cancelled costs no evaluation.
        if (b.fc == best.fc && b.gain == best.gain && b.q == best.q) return false;
        const double c = cost(b);
        // Strictly less, so equal costs cannot make the search circle.
        if (c < best_cost) {
            best = b;
            best_cost = c;
            return true;
        }
        return false;
    };
    // Frequency and Q move by a share of their value, gain by tenths.
    const double shares[] = {0.04, 0.01, 0.0025, 0.0};
    const int32_t gain_steps[] = {8, 4, 2, 1};
    for (int level = 0; level < 4; ++level) {
        for (int round = 0; round < 100; ++round) {
            bool improved = false;
            const int32_t df =
                std::max<int32_t>(1, static_cast<int32_t>(std::lround(shares[level] * best.fc)));
            const int32_t dq =
                std::max<int32_t>(1, static_cast<int32_t>(std::lround(shares[level] * 2 * best.q)));
            const int32_t dg = gain_steps[level];
            for (int sign : {1, -1}) {
                peq_band b = best;
                b.fc += sign * df;
                improved |= attempt(b);
                b = best;
                b.gain += sign * dg;
                improved |= attempt(b);
                if (peak) {
                    b = best;
                    b.q += sign * dq;
                    improved |= attempt(b);
                }
            }
            if (!improved) break;
        }
    }
    // Moves along one axis can stall where two values must move together.
    for (int round = 0; round < 50; ++round) {
        // Held fixed for the round while best may move, so the neighbours tried are those of one
        // point.
        const peq_band centre = best;
        bool improved = false;
        for (int f = -1; f <= 1; ++f)
            for (int g = -1; g <= 1; ++g)
                for (int q = peak ? -1 : 0; q <= (peak ? 1 : 0); ++q) {
                    peq_band b = centre;
                    b.fc += f;
                    b.gain += g;
                    b.q += q;
                    improved |= attempt(b);
                }
        if (!improved) break;
    }
    return best;
}

ErrorStats error_stats(const std::vector<double> &got, const std::vector<double> &want) {
    ErrorStats s;
    double sum = 0;
    // want must be at least as long as got. Errors of 1 and 3 give max 3 and rms sqrt(5) = 2.24.
    for (size_t i = 0; i < got.size(); ++i) {
        const double e = std::fabs(got[i] - want[i]);
        s.max = std::max(s.max, e);
        sum += e * e;
    }
    s.rms = got.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(got.size()));
    return s;
}

}  // namespace peq_settings::detail
