// The way from the library's samples to the output file's in the default
// mode: an optional gain (the level and the makeup) in 32-bit arithmetic, then rounding to the
// file's sample width, with TPDF dither where asked; every sample that
// saturates is counted per channel. With --as-device the samples pass
// unchanged (libsndfile then stores them as the device stream would be).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace peq_tool {

// The gain after the library is a Q20 factor: 2^20 is unity
// (level_plan.hpp).
inline constexpr int makeup_shift = 20;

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
