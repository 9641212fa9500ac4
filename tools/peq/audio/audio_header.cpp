#include "audio_header.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace peq_tool {

namespace {

// A number after `key` on a line of libsndfile's log, or -1.
int64_t logged_number(const std::string &log, const std::string &key) {
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const auto k = line.find_first_not_of(' ');
        if (k == std::string::npos || line.compare(k, key.size(), key) != 0) continue;
        const auto colon = line.find(':', k + key.size());
        if (colon == std::string::npos) continue;
        const std::string rest = line.substr(colon + 1);
        char *end = nullptr;
        const long long v = std::strtoll(rest.c_str(), &end, 10);
        if (end != rest.c_str()) return v;
    }
    return -1;
}

}  // namespace

// Bytes of one sample where the container holds the samples as they are.
int raw_sample_bytes(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            return 1;
        case SF_FORMAT_PCM_16:
            return 2;
        case SF_FORMAT_PCM_24:
            return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return 4;
        case SF_FORMAT_DOUBLE:
            return 8;
        default:
            return 0;
    }
}

// The bytes of audio a file's header claims, or -1 where it says none.
// libsndfile trims its count to the data present; the header's own figure
// is in its log, in bytes of the data chunk (WAV, RF64's ds64 chunk, W64
// with its 24-byte chunk header, AU) or in frames (AIFF's COMM chunk).
int64_t header_data_bytes(SNDFILE *file, const SF_INFO &info) {
    const int64_t frame_bytes = int64_t{info.channels} * raw_sample_bytes(info.format);
    if (frame_bytes <= 0) return -1;
    std::string log(16384, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    log.resize(std::strlen(log.c_str()));
    switch (info.format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
            return logged_number(log, "data");
        case SF_FORMAT_RF64:
            return logged_number(log, "Data size");
        case SF_FORMAT_W64: {
            const int64_t bytes = logged_number(log, "data");
            return bytes > 24 ? bytes - 24 : -1;
        }
        case SF_FORMAT_AU:
            return logged_number(log, "Data Size");
        case SF_FORMAT_AIFF: {
            const int64_t frames = logged_number(log, "Frames");
            return frames < 0 ? -1 : frames * frame_bytes;
        }
        default:
            return -1;
    }
}

// 0, all ones and sox's 0x7FFFF000 in a 32-bit size mark a length left
// open by a writer that could not seek.
bool size_left_open(int64_t bytes) {
    return bytes == 0 || bytes == 0x7FFFF000LL || (bytes >= 0xFFFFFFF0LL && bytes <= 0xFFFFFFFFLL);
}

// The frames a file's header claims, at least those libsndfile finds.
int64_t header_frames(SNDFILE *file, const SF_INFO &info) {
    const int64_t bytes = header_data_bytes(file, info);
    const int64_t frame_bytes = int64_t{info.channels} * raw_sample_bytes(info.format);
    if (bytes < 0 || size_left_open(bytes)) return info.frames;
    return std::max<int64_t>(info.frames, bytes / frame_bytes);
}

// Whether a claimed length is one a stream's writer put there for
// "unknown": 0, or 2 GiB and more of data (sox writes 0x7FFFF000 bytes of
// WAV and 0x7F000000 of AIFF to a pipe, ffmpeg all ones). Such a stream is
// read to its end.
bool length_left_open(int64_t frames, const SF_INFO &info) {
    if (frames <= 0 || frames >= (int64_t{1} << 40)) return true;
    return frames * info.channels * std::max(1, raw_sample_bytes(info.format)) >= 0x7F000000LL;
}

// Containers whose audio is one run of such samples after the header, its
// length given there.
bool holds_raw_data(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
        case SF_FORMAT_W64:
        case SF_FORMAT_AIFF:
        case SF_FORMAT_AU:
        case SF_FORMAT_CAF:
            return raw_sample_bytes(format) > 0;
        default:
            return false;
    }
}

// The same samples as libsndfile's headerless format, for reading them from
// `offset` to the end of the file or stream, whatever the header says.
SF_INFO raw_info(const SF_INFO &container, bool byte_swapped) {
    SF_INFO raw{};
    raw.channels = container.channels;
    raw.samplerate = container.samplerate;
    const bool little_host = std::endian::native == std::endian::little;
    const int endian = !byte_swapped ? SF_ENDIAN_CPU
                       : little_host ? SF_ENDIAN_BIG
                                     : SF_ENDIAN_LITTLE;
    raw.format = SF_FORMAT_RAW | (container.format & SF_FORMAT_SUBMASK) | endian;
    return raw;
}

}  // namespace peq_tool
