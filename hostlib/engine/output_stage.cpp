#include "output_stage.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace peq_tool {

std::string per_channel_text(const std::vector<int64_t> &v) {
    int64_t n = 0;
    for (auto x : v) n += x;
    std::string s = std::to_string(n) + " (";
    bool first = true;
    for (size_t c = 0; c < v.size(); ++c) {
        if (!v[c]) continue;
        s += (first ? "ch " : ", ch ") + std::to_string(c + 1) + ": " + std::to_string(v[c]);
        first = false;
    }
    return s + ")";
}

std::vector<std::string> clip_warnings(const ClipCounts &clips, int64_t samples,
                                       const std::string &out, const std::string &conversion,
                                       const std::string &hint) {
    auto any = [](const std::vector<int64_t> &v) {
        return std::any_of(v.begin(), v.end(), [](int64_t x) { return x != 0; });
    };
    std::vector<std::string> w;
    const std::string of = " of " + std::to_string(samples) + " samples clipped in ";
    if (any(clips.library))
        w.push_back(out + ": " + per_channel_text(clips.library) + of +
                    "the library's output; lower the band gains or --master-gain");
    if (any(clips.conversion))
        w.push_back(out + ": " + per_channel_text(clips.conversion) + of + conversion + hint);
    return w;
}

std::string after_library_text(int32_t factor) {
    if (!factor) return "";
    char b[48];
    std::snprintf(b, sizeof b, " (%+.1f dB after the library)",
                  20 * std::log10(factor / double(1 << makeup_shift)));
    return b;
}

OutputStage::OutputStage(const OutputPlan &plan, int channels) : plan_(plan), channels_(channels) {
    clips_.library.assign(static_cast<size_t>(channels), 0);
    clips_.conversion.assign(static_cast<size_t>(channels), 0);
}

namespace {

// Triangular noise of +-1 LSB of the file's width (2^shift at 32 bits): the
// sum of two uniform values of one LSB each, centred (xorshift64*, fast and
// plenty for dither).
inline int64_t tpdf(uint64_t &rng, int shift) {
    rng ^= rng >> 12;
    rng ^= rng << 25;
    rng ^= rng >> 27;
    const uint64_t r = rng * 2685821657736338717ull;
    const int64_t a = static_cast<int64_t>(r >> (64 - shift));
    const int64_t b = static_cast<int64_t>((r >> 8) & ((uint64_t{1} << shift) - 1));
    return a + b - (int64_t{1} << shift);
}

// Whether a range's end reaches the library's clamp, so that samples of
// the range may lie at it.
template <typename T>
constexpr bool at_or_past_library_clamp(int64_t s) {
    if constexpr (sizeof(T) == 2)
        return s >= 32767 || s <= -32768;
    else
        return s >= 2147483646 || s <= -2147483648LL;
}

// The makeup gain and the rounding to the file's width, with the saturations
// counted per channel: at the library's own clamp, or else in the conversion.
struct Quantizer {
    size_t channels = 1;
    int shift = 0;  // 32 - the file's bits, 0 for 32-bit files
    int64_t q_hi = 0, q_lo = 0;
    int64_t makeup = 0;
    int64_t *library = nullptr, *conversion = nullptr;
    uint64_t rng = 0;
    int64_t peak = 0;
};

// One loop per combination, with no branch on the plan per sample. The
// plan comes by value: a local copy, which the counts' stores cannot alias.
template <bool Makeup, bool Dither, typename T, typename Out>
Quantizer quantize(Quantizer q, const T *in, size_t n, Out *out) {
    constexpr bool narrow = sizeof(T) == 2;
    const int64_t half = q.shift ? int64_t{1} << (q.shift - 1) : 0;
    for (size_t i = 0; i < n; i += q.channels) {
        for (size_t c = 0; c < q.channels; ++c) {
            const int64_t sample = in[i + c];
            int64_t v = narrow ? sample * 65536 : sample;
            bool clipped = false;
            if constexpr (Makeup) v = gain_after_library(v, q.makeup, clipped);
            int64_t r = v;
            if (q.shift) {
                int64_t d = 0;
                if constexpr (Dither) d = tpdf(q.rng, q.shift);
                r = (v + d + half) >> q.shift;  // to nearest
                if (r > q.q_hi) r = q.q_hi, clipped = true;
                if (r < q.q_lo) r = q.q_lo, clipped = true;
            }
            // Counted only where a sample saturates (rarely), so that the
            // counts' memory is not read and written for every sample.
            const bool at_clamp = at_library_clamp<T>(sample);
            if (at_clamp || clipped) {
                q.library[c] += at_clamp;
                q.conversion[c] += clipped && !at_clamp;
            }
            const int64_t left = r * (int64_t{1} << q.shift);  // left-justified 32-bit
            q.peak = std::max(q.peak, left < 0 ? -left : left);
            if constexpr (sizeof(Out) == 2)
                out[i + c] = static_cast<int16_t>(left >> 16);
            else
                out[i + c] = static_cast<int32_t>(left);
        }
    }
    return q;
}

}  // namespace

template <typename T>
void OutputStage::run(const T *in, int64_t frames,
                      const std::function<void(const int16_t *, int64_t)> &write16,
                      const std::function<void(const int32_t *, int64_t)> &write32) {
    const size_t channels = static_cast<size_t>(channels_);
    const size_t n = static_cast<size_t>(frames) * channels;
    constexpr bool narrow = sizeof(T) == 2;
    if (plan_.passthrough ||
        (narrow && plan_.makeup == 0 && plan_.file_bits >= 16 && !plan_.dither)) {
        // Nothing to change: 16-bit samples fit every width from 16 bits up.
        // The range first, in one loop the compiler vectorises; the samples
        // at the library's clamp are counted per channel only where the
        // range reaches it.
        T lo = 0, hi = 0;
        for (size_t i = 0; i < n; ++i) lo = std::min(lo, in[i]), hi = std::max(hi, in[i]);
        if (at_or_past_library_clamp<T>(lo) || at_or_past_library_clamp<T>(hi)) {
            for (size_t i = 0; i < n; i += channels)
                for (size_t c = 0; c < channels; ++c)
                    clips_.library[c] += at_library_clamp<T>(in[i + c]);
        }
        const int64_t range = std::max(int64_t{hi}, -int64_t{lo});
        peak_ = std::max(peak_, range * (narrow ? 65536 : 1));
        if constexpr (narrow) {
            if (plan_.shorts) return write16(in, frames);
            out32_.resize(n);
            for (size_t i = 0; i < n; ++i)
                out32_[i] =
                    static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(in[i])) << 16);
            return write32(out32_.data(), frames);
        } else {
            return write32(in, frames);
        }
    }

    Quantizer q;
    q.channels = channels;
    q.shift = plan_.file_bits >= 32 ? 0 : 32 - plan_.file_bits;
    q.q_hi =
        q.shift ? (int64_t{1} << (plan_.file_bits - 1)) - 1 : std::numeric_limits<int32_t>::max();
    q.q_lo = q.shift ? -(int64_t{1} << (plan_.file_bits - 1)) : std::numeric_limits<int32_t>::min();
    q.makeup = plan_.makeup;
    q.library = clips_.library.data();
    q.conversion = clips_.conversion.data();
    q.rng = rng_;
    const bool to_shorts = plan_.shorts && plan_.file_bits <= 16;
    const bool dither = plan_.dither && q.shift;
    const bool makeup = plan_.makeup != 0;
    auto each = [&](auto *o) {
        if (makeup)
            q = dither ? quantize<true, true>(q, in, n, o) : quantize<true, false>(q, in, n, o);
        else
            q = dither ? quantize<false, true>(q, in, n, o) : quantize<false, false>(q, in, n, o);
    };
    if (to_shorts) {
        out16_.resize(n);
        each(out16_.data());
    } else {
        out32_.resize(n);
        each(out32_.data());
    }
    rng_ = q.rng;
    peak_ = std::max(peak_, q.peak);
    if (to_shorts)
        write16(out16_.data(), frames);
    else
        write32(out32_.data(), frames);
}

void OutputStage::convert(const int16_t *in, int64_t frames,
                          const std::function<void(const int16_t *, int64_t)> &write16,
                          const std::function<void(const int32_t *, int64_t)> &write32) {
    run(in, frames, write16, write32);
}

void OutputStage::convert(const int32_t *in, int64_t frames,
                          const std::function<void(const int16_t *, int64_t)> &write16,
                          const std::function<void(const int32_t *, int64_t)> &write32) {
    run(in, frames, write16, write32);
}

}  // namespace peq_tool
