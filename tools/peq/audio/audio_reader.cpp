// Reading audio: files by name, streams (stdin, FIFOs, devices) in order.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "audio_header.hpp"
#include "audio_io.hpp"
#include "byte_stream.hpp"
#include "errors.hpp"

namespace peq_tool {

namespace {

// Where the audio starts: libsndfile seeks there for frame 0.
int64_t data_offset(SNDFILE *file, const std::function<int64_t()> &position) {
    if (sf_seek(file, 0, SEEK_SET) != 0) return -1;
    return position();
}

// Opens a stream: a skip answered as the end that made the open fail is
// read through on the next attempt (see byte_stream.hpp), so that large
// chunks before the audio cost no memory.
SNDFILE *open_virtual(ByteStream &stream, SF_INFO &info) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        stream.restart(attempt > 0);
        info = SF_INFO{};
        if (SNDFILE *f = sf_open_virtual(stream.io(), SFM_READ, &info, &stream)) return f;
        if (!stream.answered_skip()) break;
    }
    return nullptr;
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
        throw Failure(
            "-: stdin is a terminal; pipe audio into it (sox ... -t wav - | peq process - out.wav "
            "...)");
    if (stream) {
        // Opening a FIFO waits for its writer; a signal still ends the tool.
        const int fd = from_stdin ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw Failure(path + ": cannot read audio: " + std::strerror(errno));
        stream_ = std::make_unique<ByteStream>(fd);
        file_ = open_virtual(*stream_, info);
    } else if (from_stdin) {
        file_ = sf_open_fd(STDIN_FILENO, SFM_READ, &info, SF_FALSE);
    } else {
        file_ = sf_open(path.c_str(), SFM_READ, &info);
    }
    std::string why = file_ ? "" : sf_strerror(nullptr);
    if (!file_ && stream_ && stream_->over_look_ahead())
        why += "; its header runs past the first " + std::to_string(ByteStream::look_ahead >> 20) +
               " MiB of the stream, which is as far as a stream is read ahead (give it as a file)";
    if (!file_ && !stream && !from_stdin) {
        // Some readers (CAF's) refuse a file whose data chunk runs past its
        // end; read in order, as a stream of unknown length, it opens, and
        // the shortfall shows when the data end.
        if (const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            stream_ = std::make_unique<ByteStream>(fd);
            file_ = open_virtual(*stream_, info);
            if (!file_) stream_.reset();
        }
    }
    if (!file_)
        throw Failure(
            path + ": cannot read audio: " + why +
            " (any format libsndfile reads is accepted: WAV, FLAC, AIFF, CAF, W64, Ogg, ...)");
    fmt_ = {info.channels, info.samplerate, info.format, {}};
    if (info.channels > 0) {
        std::vector<int> map(static_cast<size_t>(info.channels));
        if (sf_command(file_, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                       static_cast<int>(map.size() * sizeof(int))) == SF_TRUE)
            fmt_.channel_map = map;
    }
    clipped_.assign(static_cast<size_t>(std::max(info.channels, 0)), 0);
    if (stream_) {
        claimed_ = length_left_open(info.frames, info) ? -1 : info.frames;
        if (holds_raw_data(info.format)) read_stream_raw(info);
        stream_->opened();
    } else if (info.frames == SF_COUNT_MAX) {
        // A seekable Ogg file whose last page is missing: libsndfile finds no length.
        unterminated_ogg_ = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
    } else {
        claimed_ = header_frames(file_, info);
        if (!from_stdin && holds_raw_data(info.format) &&
            size_left_open(header_data_bytes(file_, info)))
            read_file_raw(info, st.st_size);
    }
    // Decoders of floating-point data are read as doubles, unscaled
    // (libsndfile's int interface would normalise them by the file's peak).
    if (is_float_coded(info.format)) sf_command(file_, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
}

// A stream's samples are read to its end where its header left the length
// open, else up to the length claimed: libsndfile's reader of the container
// would stop at the header's figure, so the samples go through its
// headerless reader from where the audio starts.
void AudioReader::read_stream_raw(const SF_INFO &info) {
    const bool swapped = sf_command(file_, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE;
    sf_count_t offset = data_offset(file_, [this] { return stream_->position(); });
    if (offset < 0) return;
    SF_INFO raw = raw_info(info, swapped);
    SNDFILE *r = sf_open_virtual(stream_->io(), SFM_READ, &raw, stream_.get());
    if (!r) return;
    sf_close(file_);
    file_ = r;
    // The offset takes effect with the next seek.
    if (sf_command(file_, SFC_SET_RAW_START_OFFSET, &offset, sizeof offset) != 0 ||
        sf_seek(file_, 0, SEEK_SET) != 0)
        throw Failure(path_ +
                      ": cannot read audio: the stream cannot go back to the start of its samples");
    limit_ = claimed_;
}

// A file whose header leaves the length open (data size 0 or all ones, a
// WAV above 4 GiB written by a program that could not seek) holds its
// samples up to its end, which libsndfile's reader would cut at 4 GiB or
// at none.
void AudioReader::read_file_raw(const SF_INFO &info, int64_t file_size) {
    // Opened again through calls of our own, to see where frame 0 lies.
    struct Fd {
        int fd;
        static sf_count_t length(void *self) {
            struct stat st {};
            return fstat(static_cast<Fd *>(self)->fd, &st) == 0 ? st.st_size : -1;
        }
        static sf_count_t seek(sf_count_t offset, int whence, void *self) {
            return lseek(static_cast<Fd *>(self)->fd, offset, whence);
        }
        static sf_count_t read(void *to, sf_count_t count, void *self) {
            const ssize_t n = ::read(static_cast<Fd *>(self)->fd, to, static_cast<size_t>(count));
            return n < 0 ? 0 : n;
        }
        static sf_count_t write(const void *, sf_count_t, void *) { return 0; }
        static sf_count_t tell(void *self) {
            return lseek(static_cast<Fd *>(self)->fd, 0, SEEK_CUR);
        }
    } fd{open(path_.c_str(), O_RDONLY | O_CLOEXEC)};
    if (fd.fd < 0) return;
    SF_VIRTUAL_IO io{&Fd::length, &Fd::seek, &Fd::read, &Fd::write, &Fd::tell};
    SF_INFO again{};
    SNDFILE *f = sf_open_virtual(&io, SFM_READ, &again, &fd);
    sf_count_t offset = -1;
    bool swapped = false;
    if (f) {
        swapped = sf_command(f, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE;
        offset = data_offset(f, [&fd] { return static_cast<int64_t>(lseek(fd.fd, 0, SEEK_CUR)); });
        sf_close(f);
    }
    ::close(fd.fd);
    const int64_t frame_bytes = int64_t{info.channels} * raw_sample_bytes(info.format);
    if (offset < 0 || (file_size - offset) / frame_bytes <= info.frames) return;
    SF_INFO raw = raw_info(info, swapped);
    SNDFILE *r = sf_open(path_.c_str(), SFM_READ, &raw);
    if (!r) return;
    if (sf_command(r, SFC_SET_RAW_START_OFFSET, &offset, sizeof offset) != 0 ||
        sf_seek(r, 0, SEEK_SET) != 0) {
        sf_close(r);
        return;
    }
    sf_close(file_);
    file_ = r;
    claimed_ = -1;
}

AudioReader::~AudioReader() {
    if (file_) sf_close(file_);
}

// Reads until `frames` are in or the audio ends; a short read of libsndfile
// is the end of the file, or of what a cut file holds.
template <typename T, typename Read>
int64_t AudioReader::read_all(T *out, int64_t frames, Read read_some) {
    if (limit_ >= 0) frames = std::min(frames, limit_ - frames_read_);
    int64_t done = 0;
    while (done < frames && !ended_) {
        const int64_t got = read_some(out + done * fmt_.channels, frames - done);
        if (got <= 0) {
            ended_ = true;
            if (sf_error(file_) != SF_ERR_NO_ERROR)
                end_error_ = sf_strerror(file_);
            else if (stream_ && !stream_->error().empty())
                end_error_ = stream_->error();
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
    return path_ + ": the audio ends after " + std::to_string(frames_read_) + " of the " +
           std::to_string(claimed_) + " frames its header claims" + why + "; the output has the " +
           std::to_string(frames_read_) + " frames read";
}

}  // namespace peq_tool
