// WAV in memory for the WebAssembly facade, where libsndfile is absent:
// RIFF WAVE with PCM of 8, 16, 24 or 32 bits or IEEE float of 32 or 64
// bits (plain or extensible headers), read to left-justified 32-bit
// samples as the peq tool reads them, and written back in the layout
// libsndfile gives the same samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace peq_web {

enum class Coding { pcm, ieee_float };

struct WavFormat {
    int channels = 0;
    int sample_rate = 0;
    int bits = 0;  // of each sample in the file
    Coding coding = Coding::pcm;
    uint32_t channel_mask = 0;  // an extensible header's speaker bits; 0 for none
};

struct WavData {
    WavFormat format;
    std::vector<int32_t> samples;  // interleaved, left-justified
    int64_t frames = 0;
    int64_t clipped = 0;  // floating-point samples beyond +-1.0, saturated
};

// Parses a whole file; the error says what is wrong and how to fix it, and
// is empty on success.
std::string read_wav(const uint8_t *bytes, size_t size, WavData &out);

// A WAV file of the samples in `format` (16-bit samples are the top half
// of each word, 24-bit the top three bytes, float the word over 2^31).
std::string write_wav(const WavFormat &format, const std::vector<int32_t> &samples, int64_t frames);

}  // namespace peq_web
