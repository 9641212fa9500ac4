// A device's captured output against a case's expected output: the first
// mismatch, how many samples differ and by how much, and whether the whole
// capture is the expected output shifted by a constant number of samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device_stream.hpp"

namespace peq_tool {

struct CaptureVerdict {
    bool matches = false;
    std::string text;  // what was found, in plain words, one or more lines
};

// `capture` holds interleaved frames of `channels` samples, left-justified in
// 32 bits (as libsndfile's int interface reads every PCM width).
CaptureVerdict compare_capture(const DeviceStream &stream, const std::vector<int32_t> &capture,
                               int channels);

}  // namespace peq_tool
