// A case of a conformance set as the one stream a device plays: its input
// and its expected output as interleaved frames, or the reason it is not
// such a stream (refused frames, a change of channel count or sample width,
// a new peq_ppp_init, calls without buffers).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/manifest.h"
#include "peq/peq_limits.h"

namespace peq_tool {

struct DeviceStream {
    std::string name;
    int channels = 0;
    int bits = 16;                              // 16 or 32: the width of the case's samples
    int sample_rate = PEQ_DEFAULT_SAMPLE_RATE;  // of the first frame
    std::vector<int32_t> input, expected;       // interleaved frames
    std::vector<int64_t> frame_starts;          // the stream frame where each library frame begins
    std::string not_a_stream;                   // empty when the case is one stream
};

// Reads and checks the case's files (sizes and SHA-256); Failure when the set is damaged.
DeviceStream load_device_stream(const std::string &dir, const conform_case_entry &entry);

// The set's manifest; Failure when DIR holds none.
struct Manifest {
    conform_manifest m{};
    explicit Manifest(const std::string &dir);
    ~Manifest();
    Manifest(const Manifest &) = delete;
    Manifest &operator=(const Manifest &) = delete;
};

}  // namespace peq_tool
