// Writing audio through libsndfile, to files and to streams.
#include <cerrno>
#include <cstring>
#include <system_error>
#include <unistd.h>

#include "audio_io.hpp"
#include "errors.hpp"
#include "le_bytes.hpp"
#include "safe_output.hpp"

namespace peq_tool {

namespace {

// Bytes written between background syncs of the output.
constexpr int64_t sync_bytes = int64_t{16} << 20;

// The WAVE_FORMAT_EXTENSIBLE speaker bits of a channel map, or 0 where a
// channel has no speaker bit (or two channels have the same one).
uint32_t wavex_channel_mask(const std::vector<int> &map) {
    uint32_t mask = 0;
    for (const int speaker : map) {
        uint32_t bit = 0;
        switch (speaker) {
            case SF_CHANNEL_MAP_LEFT:
            case SF_CHANNEL_MAP_FRONT_LEFT:
                bit = 0x1;
                break;
            case SF_CHANNEL_MAP_RIGHT:
            case SF_CHANNEL_MAP_FRONT_RIGHT:
                bit = 0x2;
                break;
            case SF_CHANNEL_MAP_MONO:
            case SF_CHANNEL_MAP_CENTER:
            case SF_CHANNEL_MAP_FRONT_CENTER:
                bit = 0x4;
                break;
            case SF_CHANNEL_MAP_LFE:
                bit = 0x8;
                break;
            case SF_CHANNEL_MAP_REAR_LEFT:
                bit = 0x10;
                break;
            case SF_CHANNEL_MAP_REAR_RIGHT:
                bit = 0x20;
                break;
            case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
                bit = 0x40;
                break;
            case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
                bit = 0x80;
                break;
            case SF_CHANNEL_MAP_REAR_CENTER:
                bit = 0x100;
                break;
            case SF_CHANNEL_MAP_SIDE_LEFT:
                bit = 0x200;
                break;
            case SF_CHANNEL_MAP_SIDE_RIGHT:
                bit = 0x400;
                break;
            case SF_CHANNEL_MAP_TOP_CENTER:
                bit = 0x800;
                break;
            case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
                bit = 0x1000;
                break;
            case SF_CHANNEL_MAP_TOP_FRONT_CENTER:
                bit = 0x2000;
                break;
            case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
                bit = 0x4000;
                break;
            case SF_CHANNEL_MAP_TOP_REAR_LEFT:
                bit = 0x8000;
                break;
            case SF_CHANNEL_MAP_TOP_REAR_CENTER:
                bit = 0x10000;
                break;
            case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
                bit = 0x20000;
                break;
            default:
                return 0;
        }
        if (mask & bit) return 0;
        mask |= bit;
    }
    return mask;
}

// libsndfile writes a WAV header with the sizes filled in at the end,
// which a pipe cannot take. For a stream the header goes first, with the
// sizes of the frames to come (or all ones when unknown, as ffmpeg writes
// them), and libsndfile encodes the samples as raw little-endian data.
// A channel map goes into an extensible header, as libsndfile writes it
// to files. Returns the raw subtype, or 0 when WAV has no such stream form
// here.
int wav_stream_header(const AudioFormat &f, int64_t frames, std::string &header) {
    int tag, bytes;
    switch (f.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_U8:
            tag = 1, bytes = 1;
            break;
        case SF_FORMAT_PCM_16:
            tag = 1, bytes = 2;
            break;
        case SF_FORMAT_PCM_24:
            tag = 1, bytes = 3;
            break;
        case SF_FORMAT_PCM_32:
            tag = 1, bytes = 4;
            break;
        case SF_FORMAT_FLOAT:
            tag = 3, bytes = 4;
            break;
        case SF_FORMAT_DOUBLE:
            tag = 3, bytes = 8;
            break;
        default:
            return 0;
    }
    const bool is_float = tag == 3;
    const uint32_t mask = static_cast<int>(f.channel_map.size()) == f.channels
                              ? wavex_channel_mask(f.channel_map)
                              : 0;
    const uint32_t fmt_size = mask ? 40 : is_float ? 18 : 16;
    const uint32_t block = static_cast<uint32_t>(f.channels * bytes);
    const uint32_t head = 4 + 8 + fmt_size + (is_float ? 12 : 0) + 8;
    const bool known = frames >= 0 && frames * block <= 0xFFFFFFFFLL - head;
    const uint32_t data = known ? static_cast<uint32_t>(frames * block) : 0xFFFFFFFFu;
    header = "RIFF";
    put32(header, known ? head + data : 0xFFFFFFFFu);
    header += "WAVEfmt ";
    put32(header, fmt_size);
    put16(header, mask ? 0xFFFEu : static_cast<uint32_t>(tag));
    put16(header, static_cast<uint32_t>(f.channels));
    put32(header, static_cast<uint32_t>(f.sample_rate));
    put32(header, static_cast<uint32_t>(f.sample_rate) * block);
    put16(header, block);
    put16(header, static_cast<uint32_t>(bytes * 8));
    if (mask) {
        put16(header, 22);                                // the extension's size
        put16(header, static_cast<uint32_t>(bytes * 8));  // valid bits
        put32(header, mask);
        // The subformat GUID: the format tag, then 0000-0010-8000-00AA00389B71.
        put32(header, static_cast<uint32_t>(tag));
        header.append("\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 12);
    } else if (is_float) {
        put16(header, 0);  // no extension
    }
    if (is_float) {
        header += "fact";
        put32(header, 4);
        put32(header, known ? static_cast<uint32_t>(frames) : 0xFFFFFFFFu);
    }
    header += "data";
    put32(header, data);
    return f.format & SF_FORMAT_SUBMASK;
}

bool write_all(int fd, const char *data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// The raw samples of a WAV stream go out through libsndfile's virtual I/O,
// the header in the same write as the first samples: a reader that probes
// the format on its first read of the pipe finds both.
struct AudioWriter::WavStream {
    int fd;
    std::string header;
    int64_t written = 0;

    static sf_count_t length(void *self) { return static_cast<WavStream *>(self)->written; }
    static sf_count_t seek(sf_count_t, int, void *) { return -1; }
    static sf_count_t read(void *, sf_count_t, void *) { return 0; }
    static sf_count_t tell(void *self) { return static_cast<WavStream *>(self)->written; }
    static sf_count_t write(const void *data, sf_count_t count, void *self) {
        auto &w = *static_cast<WavStream *>(self);
        if (!w.header.empty()) {
            w.header.append(static_cast<const char *>(data), static_cast<size_t>(count));
            const bool ok = w.flush();
            if (ok) w.written += count;
            return ok ? count : 0;
        }
        if (!write_all(w.fd, static_cast<const char *>(data), static_cast<size_t>(count))) return 0;
        w.written += count;
        return count;
    }
    bool flush() {
        const bool ok = write_all(fd, header.data(), header.size());
        header.clear();
        return ok;
    }
};

AudioWriter::AudioWriter(const SafeOutput &out, const AudioFormat &format, int64_t frames)
    : path_(out.destination()), fd_(out.fd()), channels_(format.channels), sync_(!out.direct()) {
    SF_INFO info{};
    info.channels = format.channels;
    info.samplerate = format.sample_rate;
    info.format = format.format;
    // A WAV file names its speakers only in the extensible header.
    const bool mapped = !format.channel_map.empty() &&
                        static_cast<int>(format.channel_map.size()) == format.channels;
    if (mapped && (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV)
        info.format = SF_FORMAT_WAVEX | (info.format & ~SF_FORMAT_TYPEMASK);
    if (!sf_format_check(&info))
        throw UsageError(path_ + ": libsndfile cannot write " + format_name(format.format) +
                         " with " + std::to_string(format.channels) + " channels at " +
                         std::to_string(format.sample_rate) +
                         " Hz; choose another --container or --sample-format");
    if (!out.seekable()) {
        const int major = format.format & SF_FORMAT_TYPEMASK;
        std::string header;
        if (major == SF_FORMAT_WAV && wav_stream_header(format, frames, header)) {
            wav_ = std::make_unique<WavStream>(WavStream{fd_, header, 0});
            io_ = SF_VIRTUAL_IO{&WavStream::length, &WavStream::seek, &WavStream::read,
                                &WavStream::write, &WavStream::tell};
            info.format = SF_FORMAT_RAW | (format.format & SF_FORMAT_SUBMASK) | SF_ENDIAN_LITTLE;
        } else if (major != SF_FORMAT_AU && major != SF_FORMAT_OGG) {
            throw UsageError(path_ + ": a pipe or terminal takes " + format_name(format.format) +
                             " only where libsndfile can seek back to complete it; stream WAV (PCM "
                             "or float), AU or Ogg instead (--container wav), or write to a file");
        }
    }
    file_ = wav_ ? sf_open_virtual(&io_, SFM_WRITE, &info, wav_.get())
                 : sf_open_fd(fd_, SFM_WRITE, &info, SF_FALSE);
    if (!file_) throw Failure(path_ + ": cannot write audio: " + sf_strerror(nullptr));
    if (mapped && !wav_) {
        // Containers without a speaker layout (FLAC, AIFF, W64, ...) ignore it.
        auto map = format.channel_map;
        sf_command(file_, SFC_SET_CHANNEL_MAP_INFO, map.data(),
                   static_cast<int>(map.size() * sizeof(int)));
    }
    sf_command(file_, SFC_SET_SCALE_INT_FLOAT_WRITE, nullptr, SF_TRUE);
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AudioWriter::~AudioWriter() {
    stop_syncing();
    if (file_) sf_close(file_);
}

void AudioWriter::write(const int32_t *interleaved, int64_t frames) {
    const sf_count_t n = sf_writef_int(file_, reinterpret_cast<const int *>(interleaved), frames);
    if (n != frames) throw Failure(path_ + ": write error: " + sf_strerror(file_));
    written(frames * channels_ * 4);
}

void AudioWriter::write(const int16_t *interleaved, int64_t frames) {
    const sf_count_t n =
        sf_writef_short(file_, reinterpret_cast<const short *>(interleaved), frames);
    if (n != frames) throw Failure(path_ + ": write error: " + sf_strerror(file_));
    written(frames * channels_ * 2);
}

void AudioWriter::written(int64_t bytes) {
    if (!sync_) return;
    unsynced_ += bytes;
    if (unsynced_ < sync_bytes) return;
    unsynced_ = 0;
    if (!syncer_.joinable()) {
        // Errors are left to the final sync, which reports them; without a
        // thread the final sync does all the work.
        try {
            syncer_ = std::thread([this] {
                std::unique_lock<std::mutex> lock(sync_mutex_);
                for (;;) {
                    sync_cv_.wait(lock, [this] { return sync_wanted_ || sync_stop_; });
                    if (sync_stop_) return;
                    sync_wanted_ = false;
                    lock.unlock();
                    fdatasync(fd_);
                    lock.lock();
                }
            });
        } catch (const std::system_error &) {
            return;
        }
    }
    std::lock_guard<std::mutex> lock(sync_mutex_);
    sync_wanted_ = true;
    sync_cv_.notify_one();
}

void AudioWriter::stop_syncing() {
    if (!syncer_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(sync_mutex_);
        sync_stop_ = true;
        sync_cv_.notify_one();
    }
    syncer_.join();
}

void AudioWriter::close() {
    stop_syncing();
    SNDFILE *f = file_;
    file_ = nullptr;
    if (f && sf_close(f) != 0)
        throw Failure(path_ + ": cannot complete the file: " + sf_strerror(nullptr));
    // A stream without a single sample still gets its header.
    if (wav_ && !wav_->header.empty() && !wav_->flush())
        throw Failure(path_ + ": write error: " + std::strerror(errno));
}

}  // namespace peq_tool
