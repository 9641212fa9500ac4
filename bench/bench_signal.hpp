// The input every frame benchmark filters: uniform noise from a fixed seed,
// below full scale (16000 for 16-bit samples, 2^30 for 32-bit ones), so that
// runs and programs time the same samples. `words` holds the frame's samples
// as 32-bit words, or twice as many 16-bit ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

inline void fill_bench_signal(std::vector<int32_t> &words, size_t samples, int bits) {
    words.resize(samples);
    std::mt19937 rng(1234);
    const int32_t limit = bits == 16 ? 16000 : 1 << 30;
    std::uniform_int_distribution<int32_t> d(-limit, limit);
    if (bits == 16) {
        auto *p = reinterpret_cast<int16_t *>(words.data());
        for (size_t i = 0; i < samples; ++i) p[i] = static_cast<int16_t>(d(rng));
    } else {
        for (auto &x : words) x = d(rng);
    }
}
