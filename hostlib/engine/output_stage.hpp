// The way from the library's samples to the output file's in the default
// mode: an optional gain (the level and the makeup) in 32-bit arithmetic, then rounding to the
// file's sample width, with TPDF dither where asked; every sample that
// saturates is counted per channel. With --as-device the samples pass
// unchanged (libsndfile then stores them as the device stream would be).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace peq_tool {

// The gain after the library is a Q20 factor: 2^20 is unity
// (level_plan.hpp).
inline constexpr int makeup_shift = 20;

// The gain after the library on one sample, left-justified 32-bit: the Q20
// factor, rounded to nearest, saturated to 32 bits (`clipped` set then).
// The one step of the output stage that the Python module shares.
inline int64_t gain_after_library(int64_t v, int64_t factor, bool &clipped) {
    v = (v * factor + (int64_t{1} << (makeup_shift - 1))) >> makeup_shift;
    constexpr int64_t i32_max = std::numeric_limits<int32_t>::max(),
                      i32_min = std::numeric_limits<int32_t>::min();
    if (v > i32_max) v = i32_max, clipped = true;
    if (v < i32_min) v = i32_min, clipped = true;
    return v;
}

// The library's outputs at its clamp: 16-bit samples at their range, 32-bit
// ones at twice the 31-bit clamp.
template <typename T>
constexpr bool at_library_clamp(int64_t s) {
    if constexpr (sizeof(T) == 2)
        return s == 32767 || s == -32768;
    else
        return s == 2147483646 || s == -2147483648LL;
}

struct OutputPlan {
    bool passthrough = false;  // --as-device: the library's samples unchanged
    int library_bits = 32;     // 16 or 32
    // Significant bits of the file's samples: 8, 16, 20 or 24 are rounded
    // to; 32 (32-bit PCM, float and the lossy codecs) takes the 32-bit
    // samples as they are.
    int file_bits = 32;
    bool dither = false;  // TPDF dither of +-1 LSB of the file's width
    int32_t makeup = 0;   // Q20 factor of the level and makeup; 0 for none
    bool shorts = false;  // the sink takes 16-bit samples exactly (write16)
};

// Samples counted per channel.
struct ClipCounts {
    std::vector<int64_t> library;  // at the library's saturation limits
    std::vector<int64_t>
        conversion;  // saturated by the gain after the library or the rounding to the file's width
};

// "12 (ch 1: 10, ch 2: 2)": a count and the channels (from 1) it falls on.
std::string per_channel_text(const std::vector<int64_t> &counts);
// The counts of `samples` samples given to `out` as warnings, none where
// none clipped: at the library's clamp, and in `conversion` ("the
// conversion to WAV 16-bit (+3.0 dB after the library)") followed by `hint`
// (LevelPlan's clip_hint).
std::vector<std::string> clip_warnings(const ClipCounts &clips, int64_t samples,
                                       const std::string &out, const std::string &conversion,
                                       const std::string &hint);
// " (+3.0 dB after the library)" for a Q20 factor; "" for none (0).
std::string after_library_text(int32_t factor);

class OutputStage {
  public:
    OutputStage(const OutputPlan &plan, int channels);

    // n frames of the library's samples (16-bit or 32-bit, interleaved) to
    // the file's form; calls write16 or write32 with the result.
    void convert(const int16_t *in, int64_t frames,
                 const std::function<void(const int16_t *, int64_t)> &write16,
                 const std::function<void(const int32_t *, int64_t)> &write32);
    void convert(const int32_t *in, int64_t frames,
                 const std::function<void(const int16_t *, int64_t)> &write16,
                 const std::function<void(const int32_t *, int64_t)> &write32);

    const ClipCounts &clips() const { return clips_; }
    int64_t peak() const { return peak_; }  // of the samples written, left-justified 32-bit

  private:
    template <typename T>
    void run(const T *in, int64_t frames,
             const std::function<void(const int16_t *, int64_t)> &write16,
             const std::function<void(const int32_t *, int64_t)> &write32);

    OutputPlan plan_;
    int channels_;
    ClipCounts clips_;
    int64_t peak_ = 0;
    uint64_t rng_ = 0x9E3779B97F4A7C15ull;
    std::vector<int16_t> out16_;
    std::vector<int32_t> out32_;
};

}  // namespace peq_tool
