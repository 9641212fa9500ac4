// What one band leaves in the library's output after the audio stops: a
// burst of 4096 samples of noise at `level` of full scale through the band
// alone (master gain 0, so 6 dB lower into the band), then silence; the AC
// RMS and the mean of the last 16384 samples. A band that decays leaves nothing
// or a constant (a DC offset); one that rings leaves a tone.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "peq/peq.h"

namespace peq::test {

struct BandTail {
    double ac_dbfs;  // -600 for none
    double mean;     // in the path's sample units
    bool ok;         // every frame PEQ_OK
};

template <typename S>
BandTail band_tail(int32_t rate, const peq_band &band, double seconds, double level = 1.0,
                   unsigned seed = 1) {
    peq_ppp_desc desc{};
    peq_query_ppp_mem(&desc);
    std::vector<unsigned char> block(static_cast<size_t>(desc.block_size));
    desc.block_base = block.data();
    peq_ppp_init(&desc);
    const int n = 512;
    std::vector<S> in(n), out(n);
    peq_frame_params p;
    std::memset(&p, 0, sizeof p);
    p.in_buf = in.data();
    p.out_buf = out.data();
    p.frame_len = n;
    p.bits_per_sample = sizeof(S) == 2 ? 16 : 32;
    p.sample_rate = rate;
    p.channel_count = 1;
    p.channel_mask = 1;
    p.max_updates = PEQ_MAX_UPDATES_ALL;
    p.band_count[0] = 1;
    p.bands[0][0] = band;
    peq_frame_info info{};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    const double full = sizeof(S) == 2 ? 32767.0 : 2147483647.0, peak = level * full;
    const long burst = 4096 / n, window = 16384 / n;
    const long frames =
        std::max<long>(static_cast<long>(seconds * rate) / n, burst + 8 * window) + 2;
    double sum = 0, sum2 = 0;
    bool ok = true;
    for (long f = 0; f < frames; ++f) {
        for (int i = 0; i < n; ++i)
            in[i] = f >= 2 && f < 2 + burst ? static_cast<S>(u(rng) * peak) : 0;
        ok &= peq_ppp_frame(&desc, &p, &info) == PEQ_OK;
        if (f >= frames - window)
            for (S y : out) {
                sum += y;
                sum2 += static_cast<double>(y) * y;
            }
    }
    const double count = static_cast<double>(window * n), mean = sum / count;
    const double ac = std::sqrt(std::max(0.0, sum2 / count - mean * mean)) / full;
    return {ac > 0 ? 20 * std::log10(ac) : -600.0, mean, ok};
}

}  // namespace peq::test
