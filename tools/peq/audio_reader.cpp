// Reading audio: files by name, streams (stdin, FIFOs, devices) in order.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "audio_io.hpp"
#include "byte_stream.hpp"
#include "errors.hpp"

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

// The frames a file's header claims. libsndfile trims its count to the
// data present; the header's own figure is in its log, in bytes of the
// data chunk (WAV, W64 with its 24-byte chunk header, AU) or in frames
// (AIFF's COMM chunk).
int64_t header_frames(SNDFILE *file, const SF_INFO &info) {
    const int sub = info.format & SF_FORMAT_SUBMASK;
    if (sub != SF_FORMAT_PCM_U8 && sub != SF_FORMAT_PCM_S8 && sub != SF_FORMAT_PCM_16 && sub != SF_FORMAT_PCM_24 &&
        sub != SF_FORMAT_PCM_32 && sub != SF_FORMAT_FLOAT && sub != SF_FORMAT_DOUBLE)
        return info.frames;
    std::string log(16384, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    log.resize(std::strlen(log.c_str()));
    const int64_t frame_bytes = int64_t{info.channels} * (sub == SF_FORMAT_DOUBLE ? 8 : format_bits(info.format) / 8);
    int64_t bytes = -1;
    switch (info.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX: bytes = logged_number(log, "data"); break;
    case SF_FORMAT_W64: bytes = logged_number(log, "data"); bytes = bytes > 24 ? bytes - 24 : -1; break;
    case SF_FORMAT_AU: bytes = logged_number(log, "Data Size"); break;
    case SF_FORMAT_AIFF: {
        const int64_t frames = logged_number(log, "Frames");
        return std::max<int64_t>(info.frames, frames);
    }
    default: return info.frames;
    }
    // 0 and all ones mark a length left open by a writer that could not seek.
    if (bytes <= 0 || bytes >= 0xFFFFFFF0LL || frame_bytes <= 0) return info.frames;
    return std::max<int64_t>(info.frames, bytes / frame_bytes);
}

// Whether a claimed length is one a stream's writer put there for "unknown".
bool length_left_open(int64_t frames, const SF_INFO &info) {
    if (frames <= 0 || frames >= (int64_t{1} << 40)) return true;
    return frames * info.channels * std::max(1, format_bits(info.format) / 8) >= 0x7FFFF000LL;
}

}  // namespace

AudioReader::AudioReader(const std::string &path) : path_(path) {
    SF_INFO info{};
    const bool from_stdin = path == "-";
    struct stat st {};
    if (from_stdin ? fstat(STDIN_FILENO, &st) != 0 : stat(path.c_str(), &st) != 0)
        throw Failure(path + ": cannot read audio: " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw Failure(path + ": is a directory, not an audio file");
    const bool stream = !S_ISREG(st.st_mode);
    if (from_stdin && isatty(STDIN_FILENO))
        throw Failure("-: stdin is a terminal; pipe audio into it (sox ... -t wav - | peq process - out.wav ...)");
    if (stream) {
        // Opening a FIFO waits for its writer; a signal still ends the tool.
        const int fd = from_stdin ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw Failure(path + ": cannot read audio: " + std::strerror(errno));
        stream_ = std::make_unique<ByteStream>(fd);
        file_ = sf_open_virtual(stream_->io(), SFM_READ, &info, stream_.get());
    } else if (from_stdin) {
        file_ = sf_open_fd(STDIN_FILENO, SFM_READ, &info, SF_FALSE);
    } else {
        file_ = sf_open(path.c_str(), SFM_READ, &info);
    }
    const std::string why = file_ ? "" : sf_strerror(nullptr);
    if (!file_ && !stream && !from_stdin) {
        // Some readers (CAF's) refuse a file whose data chunk runs past its
        // end; read in order, as a stream of unknown length, it opens, and
        // the shortfall shows when the data end.
        if (const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            stream_ = std::make_unique<ByteStream>(fd);
            info = SF_INFO{};
            file_ = sf_open_virtual(stream_->io(), SFM_READ, &info, stream_.get());
            if (!file_) stream_.reset();
        }
    }
    if (!file_)
        throw Failure(path + ": cannot read audio: " + why +
                      " (any format libsndfile reads is accepted: WAV, FLAC, AIFF, CAF, W64, Ogg, ...)");
    if (stream_) stream_->opened();
    fmt_ = {info.channels, info.samplerate, info.format, {}};
    if (info.channels > 0) {
        std::vector<int> map(static_cast<size_t>(info.channels));
        if (sf_command(file_, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) == SF_TRUE)
            fmt_.channel_map = map;
    }
    clipped_.assign(static_cast<size_t>(std::max(info.channels, 0)), 0);
    if (stream_) {
        claimed_ = length_left_open(info.frames, info) ? -1 : info.frames;
    } else if (info.frames == SF_COUNT_MAX) {
        // A seekable Ogg file whose last page is missing: libsndfile finds no length.
        unterminated_ogg_ = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
    } else {
        claimed_ = header_frames(file_, info);
    }
    // Decoders of floating-point data are read as doubles, unscaled
    // (libsndfile's int interface would normalise them by the file's peak).
    if (is_float_coded(info.format)) sf_command(file_, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
}

AudioReader::~AudioReader() {
    if (file_) sf_close(file_);
}

// Reads until `frames` are in or the audio ends; a short read of libsndfile
// is the end of the file, or of what a cut file holds.
template <typename T, typename Read>
int64_t AudioReader::read_all(T *out, int64_t frames, Read read_some) {
    int64_t done = 0;
    while (done < frames && !ended_) {
        const int64_t got = read_some(out + done * fmt_.channels, frames - done);
        if (got <= 0) {
            ended_ = true;
            if (sf_error(file_) != SF_ERR_NO_ERROR) end_error_ = sf_strerror(file_);
            else if (stream_ && !stream_->error().empty()) end_error_ = stream_->error();
            break;
        }
        done += got;
    }
    frames_read_ += done;
    return done;
}

int64_t AudioReader::read(int32_t *interleaved, int64_t frames) {
    static_assert(sizeof(int) == sizeof(int32_t));
    if (!is_float_coded(fmt_.format))
        return read_all(interleaved, frames, [this](int32_t *to, int64_t n) {
            return sf_readf_int(file_, reinterpret_cast<int *>(to), n);
        });
    // +-1.0 is full scale; beyond it the sample saturates and is counted.
    return read_all(interleaved, frames, [this](int32_t *to, int64_t n) {
        const size_t C = static_cast<size_t>(fmt_.channels);
        scratch_.resize(static_cast<size_t>(n) * C);
        const sf_count_t got = sf_readf_double(file_, scratch_.data(), n);
        for (size_t i = 0; i < static_cast<size_t>(std::max<sf_count_t>(got, 0)) * C; ++i) {
            const double x = scratch_[i];
            if (std::fabs(x) > float_peak_) float_peak_ = std::fabs(x);
            int32_t v;
            if (x > 1.0 || x < -1.0) {
                ++clipped_[i % C];
                v = x > 0 ? INT32_MAX : INT32_MIN;
            } else if (std::isnan(x)) {
                v = 0;
            } else {
                v = static_cast<int32_t>(std::min(std::nearbyint(x * 2147483648.0), 2147483647.0));
            }
            to[i] = v;
        }
        return static_cast<int64_t>(got);
    });
}

int64_t AudioReader::read(int16_t *interleaved, int64_t frames) {
    static_assert(sizeof(short) == sizeof(int16_t));
    return read_all(interleaved, frames, [this](int16_t *to, int64_t n) {
        return sf_readf_short(file_, reinterpret_cast<short *>(to), n);
    });
}

std::string AudioReader::shortfall() const {
    const std::string why = end_error_.empty() ? "" : " (" + end_error_ + ")";
    if (unterminated_ogg_)
        return path_ + ": the Ogg stream ends after " + std::to_string(frames_read_) +
               " frames without its last page: the file is cut short" + why;
    if (claimed_ < 0 || frames_read_ >= claimed_) return "";
    return path_ + ": the audio ends after " + std::to_string(frames_read_) + " of the " + std::to_string(claimed_) +
           " frames its header claims" + why + "; the output has the " + std::to_string(frames_read_) +
           " frames read";
}

}  // namespace peq_tool
