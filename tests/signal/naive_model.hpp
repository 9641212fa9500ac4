// A deliberately naive model of one channel's signal chain, written from the
// arithmetic of the gain stage, the section and the zero-phase block, one
// sample at a time: no strides, no blocks, 64-bit arithmetic reduced to the
// sample width only where the arithmetic says so. Tests compare the library
// with it bit for bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace naive {

// Reduce modulo 2^32 / 2^16 (defined conversions since C++20).
inline int64_t wrap32(int64_t v) {
    return static_cast<int32_t>(v);
}
inline int64_t wrap16(int64_t v) {
    return static_cast<int16_t>(v);
}

// floor(v / 2^s); C++20 defines >> on negative values as floor.
inline int64_t floor_shift(int64_t v, int s) {
    return v >> s;
}

// The product rounded to its upper 32 bits, halves upward.
inline int64_t hi(int64_t u, int64_t v) {
    return floor_shift(u * v + (int64_t{1} << 31), 32);
}

// One section's memory: last two inputs (as the section sees them) and the
// last two outputs at full precision.
struct Memory {
    int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// One sample through one section; wide = 32-bit samples.
inline int64_t section(const peq_coef &k, Memory &m, int64_t sample, bool wide) {
    const int64_t x0 = wide ? sample : sample * 65536;
    const int64_t acc = wrap32(hi(k.b0, x0) + hi(k.b1, m.x1) + hi(k.b2, m.x2) + hi(k.neg_a1, m.y1) +
                               hi(k.neg_a2, m.y2));
    const int64_t t = wrap32(acc * (k.scale == 32 ? 32 : 4));
    const int64_t y_int = std::clamp<int64_t>(t, -(int64_t{1} << 30), (int64_t{1} << 30) - 1);
    const int64_t y = 2 * y_int;
    m.x2 = m.x1;
    m.x1 = x0;
    m.y2 = m.y1;
    m.y1 = y;
    return wide ? y : floor_shift(y_int, 15);
}

// Master gain: entry 40 + db / 5 (truncating) of the Q11 table, floored.
inline int64_t gain_of(int32_t master_gain_db) {
    return CONVERTDB2DCTABLE[40 + master_gain_db / 5];
}
inline int64_t gained(int64_t x, int64_t gain, bool wide) {
    const int64_t v = floor_shift(x * gain, 11);
    return wide ? wrap32(v) : wrap16(v);
}

// Hann weight w(i), 1 <= i <= n.
inline int64_t weight(int i, int n) {
    const double theta = (i * 6.2831852) / (2.0 * n + 1.0);
    const double v = (1.0 - std::cos(theta)) / 2.0 * 32768.0 + 0.5;
    return std::min<int64_t>(static_cast<int64_t>(v), 32767);
}
inline int64_t windowed(int64_t x, int64_t w, bool wide) {
    return wide ? floor_shift(x * w, 16) * 2 : floor_shift(x * w, 15);
}

// One channel of a stream: the histories of its ten band positions for each
// sample width, and the zero-phase history and overlap tail.
struct Channel {
    Memory bands16[PEQ_MAX_BANDS];
    Memory bands32[PEQ_MAX_BANDS];
    std::vector<int64_t> history, overlap;

    Memory *bands(bool wide) { return wide ? bands32 : bands16; }

    // One frame of this channel after the gain stage, filtered in place.
    // `sections` are the coefficient records of the channel's group in order.
    void realtime(std::vector<int64_t> &x, const std::vector<peq_coef> &sections, bool wide) {
        for (size_t b = 0; b < sections.size(); ++b)
            for (int64_t &s : x) s = section(sections[b], bands(wide)[b], s, wide);
    }

    // The zero-phase window split of one frame: returns the block and keeps
    // the frame as the new history.
    std::vector<int64_t> split(const std::vector<int64_t> &x, bool wide) {
        const int n = static_cast<int>(x.size());
        history.resize(x.size(), 0);
        std::vector<int64_t> block(2 * x.size());
        for (int k = 0; k < n; ++k) {
            block[k] = windowed(history[k], weight(k + 1, n), wide);
            block[n + k] = windowed(x[k], weight(n - k, n), wide);
        }
        history = x;
        return block;
    }

    // Backward then forward through each band, then the overlap-add.
    void zero_phase(std::vector<int64_t> &x, std::vector<int64_t> block,
                    const std::vector<peq_coef> &sections, bool wide) {
        const size_t n = x.size();
        overlap.resize(n, 0);
        for (size_t b = 0; b < sections.size(); ++b) {
            for (size_t i = block.size(); i-- > 0;)
                block[i] = section(sections[b], bands(wide)[b], block[i], wide);
            for (int64_t &s : block) s = section(sections[b], bands(wide)[b], s, wide);
        }
        for (size_t k = 0; k < n; ++k) {
            const int64_t sum = block[k] + overlap[k];
            x[k] = wide ? wrap32(sum) : wrap16(sum);
            overlap[k] = block[n + k];
        }
    }
};

}  // namespace naive
