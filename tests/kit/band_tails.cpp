// peq_band_tails: the measurement behind the host kit's rule for the bands
// a rate cannot run (peq_host.h). Every band of a grid over type, gain, Q,
// frequency (as a share of the rate and at low frequencies) and rate goes
// alone through the library, a noise burst then silence, on the 16- and
// 32-bit paths; what is left is a tone (AC) or a constant (DC). The burst
// is full scale, lowered by a boost's gain so that the band's output stays
// within full scale: the rounding's tones, not an overload's. One line a
// band, then for the bands the kit accepts the worst tone and constant per
// rate, how many refused bands kept a tone above -96 dBFS or latched, and
// the accepted bands that a full-scale burst overloads into a tone or a
// latched output (the overload folds, the clamp holds it).
//
//   peq_band_tails [--quiet]
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "band_tail.hpp"
#include "peq_host.h"

namespace {

struct Case {
    int32_t rate;
    peq_band band;
};

struct Row {
    Case c;
    int problem;
    peq::test::BandTail t16, t32, overload;
};

std::vector<Case> grid() {
    std::vector<Case> out;
    const double shares[] = {0.05, 0.2,   0.3,  0.4,   0.44,  0.46,  0.47,
                             0.48, 0.485, 0.49, 0.495, 0.499, 0.4999};
    const double lows[] = {20, 50, 200, 1000};
    const double gains[] = {-60, -12, -3, -0.1, 0, 0.1, 3, 12, 24};
    const double qs[] = {0.1, 0.7, 2, 10, 30, 100};
    for (int32_t rate : {8000, 44100, 48000, 96000, 192000, 384000})
        for (int32_t type : {PEQ_BAND_PEAK, PEQ_BAND_LOW_SHELF, PEQ_BAND_HIGH_SHELF})
            for (double g : gains) {
                if (g > (type == PEQ_BAND_PEAK ? PEQ_MAX_PEAK_GAIN : PEQ_MAX_SHELF_GAIN) / 10.0)
                    continue;
                for (double q : qs) {
                    if (type != PEQ_BAND_PEAK && q != 0.7) continue;
                    auto add = [&](double f) {
                        out.push_back({rate,
                                       {static_cast<int32_t>(std::lround(f * 10)),
                                        static_cast<int32_t>(std::lround(g * 10)),
                                        static_cast<int32_t>(std::lround(q * 10)), type}});
                    };
                    for (double s : shares) add(s * rate);
                    for (double f : lows) add(f);
                }
            }
    return out;
}

double dbfs(double mean, double full) {
    return mean != 0 ? 20 * std::log10(std::fabs(mean) / full) : -600.0;
}

}  // namespace

int main(int argc, char **argv) {
    const bool quiet = argc > 1 && std::strcmp(argv[1], "--quiet") == 0;
    const std::vector<Case> cases = grid();
    std::vector<Row> rows(cases.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < cases.size();) {
            const Case &c = cases[i];
            // Long enough for a narrow low peak to decay (its poles' time
            // constant is about Q fs / (pi fc) samples).
            const double tau = c.band.q / 10.0 * 10.0 / (3.14159 * c.band.fc / 10.0);
            const double seconds = std::min(20.0, std::max(1.0, 30 * tau));
            const double level = std::min(1.0, std::pow(10.0, -c.band.gain / 200.0));
            rows[i] = {c, peq_host_band_check(c.rate, &c.band, nullptr, 0),
                       peq::test::band_tail<int16_t>(c.rate, c.band, seconds, level),
                       peq::test::band_tail<int32_t>(c.rate, c.band, seconds, level),
                       peq::test::band_tail<int32_t>(c.rate, c.band, seconds, 1.0)};
        }
    };
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) threads.emplace_back(work);
    for (auto &t : threads) t.join();

    struct Worst {
        double ac16 = -600, ac32 = -600, dc16 = -600, dc32 = -600;
    };
    std::map<int32_t, Worst> worst;
    int refused = 0, refused_loud = 0;
    std::vector<const Row *> overloaded;
    for (const Row &r : rows) {
        const double dc16 = dbfs(r.t16.mean, 32767.0), dc32 = dbfs(r.t32.mean, 2147483647.0);
        if (!quiet)
            std::printf(
                "%6d Hz type %d %9.1f Hz %+6.1f dB Q %5.1f  %s  tone %7.1f / %7.1f dBFS  DC %7.1f "
                "/ %7.1f dBFS\n",
                r.c.rate, r.c.band.type, r.c.band.fc / 10.0, r.c.band.gain / 10.0,
                r.c.band.q / 10.0, r.problem ? "refused " : "accepted", r.t16.ac_dbfs,
                r.t32.ac_dbfs, dc16, dc32);
        if (r.problem) {
            ++refused;
            refused_loud +=
                std::max(r.t16.ac_dbfs, r.t32.ac_dbfs) > -96.0 || std::max(dc16, dc32) > -1.0;
            continue;
        }
        if (r.overload.ac_dbfs > -60.0 || dbfs(r.overload.mean, 2147483647.0) > -6.0)
            overloaded.push_back(&r);
        Worst &w = worst[r.c.rate];
        w.ac16 = std::max(w.ac16, r.t16.ac_dbfs);
        w.ac32 = std::max(w.ac32, r.t32.ac_dbfs);
        w.dc16 = std::max(w.dc16, dc16);
        w.dc32 = std::max(w.dc32, dc32);
    }
    std::printf("accepted bands, worst after the burst (16-bit / 32-bit path):\n");
    for (const auto &[rate, w] : worst)
        std::printf("  %6d Hz: tone %6.1f / %6.1f dBFS RMS, DC %6.1f / %6.1f dBFS\n", rate, w.ac16,
                    w.ac32, w.dc16, w.dc32);
    std::printf("refused bands: %d, of which %d kept a tone above -96 dBFS or latched\n", refused,
                refused_loud);
    std::printf("accepted bands a full-scale burst overloads into a tone or a latch: %zu\n",
                overloaded.size());
    for (const Row *r : overloaded)
        std::printf("  %6d Hz type %d %9.1f Hz %+6.1f dB: tone %6.1f dBFS, DC %6.1f dBFS\n",
                    r->c.rate, r->c.band.type, r->c.band.fc / 10.0, r->c.band.gain / 10.0,
                    r->overload.ac_dbfs, dbfs(r->overload.mean, 2147483647.0));
    return 0;
}
