#include "device_stream.hpp"

#include "common/case_files.h"
#include "common/le_words.h"
#include "common/record_words.h"
#include "errors.hpp"

namespace peq_tool {

Manifest::Manifest(const std::string &dir) {
    char error[600];
    if (conform_manifest_read(dir.c_str(), &m, error, sizeof error) != 0) throw Failure(error);
}

Manifest::~Manifest() {
    conform_manifest_free(&m);
}

namespace {

struct LoadedCase {
    case_files files{};
    LoadedCase(const std::string &dir, const conform_case_entry &entry) {
        char error[600];
        if (case_files_load(dir.c_str(), &entry, &files, error, sizeof error) != 0)
            throw Failure("case " + std::string(entry.name) + ": " + error +
                          " (make the set again with `peq vectors`)");
    }
    ~LoadedCase() { case_files_free(&files); }
    LoadedCase(const LoadedCase &) = delete;
    LoadedCase &operator=(const LoadedCase &) = delete;
    const unsigned char *data(int kind) const { return files.data[kind]; }
};

int32_t sample_at(const unsigned char *bytes, int width, size_t i) {
    int32_t v = 0;
    if (width == 2) {
        int16_t s;
        conform_get16(&s, bytes + 2 * i, 1);
        v = s;
    } else {
        conform_get32(&v, bytes + 4 * i, 1);
    }
    return v;
}

// Appends one library frame to the interleaved stream.
void append_frame(std::vector<int32_t> &stream, const unsigned char *bytes, int width,
                  const peq_frame_params &p) {
    const size_t n = static_cast<size_t>(p.frame_len), ch = static_cast<size_t>(p.channel_count);
    for (size_t k = 0; k < n; ++k)
        for (size_t c = 0; c < ch; ++c)
            stream.push_back(sample_at(bytes, width, p.planar ? c * n + k : k * ch + c));
}

}  // namespace

DeviceStream load_device_stream(const std::string &dir, const conform_case_entry &entry) {
    const LoadedCase loaded(dir, entry);
    DeviceStream s;
    s.name = entry.name;
    size_t offset = 0;
    int64_t position = 0;
    for (long k = 0; k < entry.frames; ++k) {
        int32_t host[CONFORM_HOST_WORDS], words[CONFORM_PARAM_WORDS], status;
        conform_get32(host, loaded.data(CONFORM_FILE_HOST) + 4 * CONFORM_HOST_WORDS * k,
                      CONFORM_HOST_WORDS);
        conform_get32(words, loaded.data(CONFORM_FILE_PARAMS) + 4 * CONFORM_PARAM_WORDS * k,
                      CONFORM_PARAM_WORDS);
        conform_get32(&status, loaded.data(CONFORM_FILE_STATUS) + 4 * k, 1);
        peq_frame_params p{};
        conform_words_to_params(words, &p);
        const int width = host[CONFORM_HOST_SAMPLE_BYTES];
        const auto samples = static_cast<size_t>(host[CONFORM_HOST_SAMPLES]);
        const std::string frame = "frame " + std::to_string(k);
        if (k == 0) {
            s.channels = p.channel_count;
            s.bits = 8 * width;
            s.sample_rate = p.sample_rate > 0 ? p.sample_rate : PEQ_DEFAULT_SAMPLE_RATE;
        }
        if (status != 0)
            s.not_a_stream = frame + " is refused by the library";
        else if (host[CONFORM_HOST_REINIT] != 0)
            s.not_a_stream = frame + " starts the instance again";
        else if (host[CONFORM_HOST_CALL] != CONFORM_CALL_SEPARATE &&
                 host[CONFORM_HOST_CALL] != CONFORM_CALL_IN_PLACE)
            s.not_a_stream =
                frame + " is a call with " + conform_call_name(host[CONFORM_HOST_CALL]);
        else if (p.channel_count != s.channels)
            s.not_a_stream = frame + " changes the channel count";
        else if (8 * width != s.bits)
            s.not_a_stream = frame + " changes the sample width";
        if (!s.not_a_stream.empty()) return s;
        s.frame_starts.push_back(position);
        append_frame(s.input, loaded.data(CONFORM_FILE_INPUT) + offset, width, p);
        append_frame(s.expected, loaded.data(CONFORM_FILE_OUTPUT) + offset, width, p);
        offset += samples * static_cast<size_t>(width);
        position += p.frame_len;
    }
    if (position == 0) s.not_a_stream = "it has no samples";
    return s;
}

}  // namespace peq_tool
