#include "audio_io.hpp"

#include <algorithm>
#include <unistd.h>
#include <map>
#include <system_error>

#include "errors.hpp"

namespace peq_tool {

int format_bits(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
    case SF_FORMAT_VOX_ADPCM:
    case SF_FORMAT_G721_32:
    case SF_FORMAT_G723_24:
    case SF_FORMAT_G723_40:
    case SF_FORMAT_DWVW_12:
    case SF_FORMAT_DWVW_16:
    case SF_FORMAT_DPCM_8:
    case SF_FORMAT_DPCM_16:
    case SF_FORMAT_ALAC_16: return 16;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_DWVW_24: return 24;
    default: return 32;
    }
}

namespace {

// Bytes written between background syncs of the output.
constexpr int64_t sync_bytes = int64_t{16} << 20;

bool is_integer_pcm(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32: return true;
    default: return false;
    }
}

}  // namespace

bool shorts_are_exact(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16: return true;
    default: return false;
    }
}

std::string format_name(int format) {
    SF_FORMAT_INFO major{}, sub{};
    major.format = format & SF_FORMAT_TYPEMASK;
    sub.format = format & SF_FORMAT_SUBMASK;
    std::string s = sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0 && major.name
                        ? major.name
                        : "unknown container";
    s += ", ";
    s += sf_command(nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof sub) == 0 && sub.name ? sub.name
                                                                                        : "unknown encoding";
    return s;
}

int container_from_name(const std::string &name) {
    static const std::map<std::string, int> m = {
        {"wav", SF_FORMAT_WAV},   {"aiff", SF_FORMAT_AIFF}, {"flac", SF_FORMAT_FLAC},
        {"caf", SF_FORMAT_CAF},   {"w64", SF_FORMAT_W64},   {"rf64", SF_FORMAT_RF64},
        {"au", SF_FORMAT_AU},     {"ogg", SF_FORMAT_OGG},
    };
    auto it = m.find(name);
    if (it == m.end())
        throw UsageError("unknown container '" + name + "'; accepted: wav, aiff, flac, caf, w64, rf64, au, ogg");
    return it->second;
}

int subtype_from_name(const std::string &name) {
    static const std::map<std::string, int> m = {
        {"pcm16", SF_FORMAT_PCM_16}, {"pcm24", SF_FORMAT_PCM_24},   {"pcm32", SF_FORMAT_PCM_32},
        {"float", SF_FORMAT_FLOAT},  {"double", SF_FORMAT_DOUBLE},  {"vorbis", SF_FORMAT_VORBIS},
    };
    auto it = m.find(name);
    if (it == m.end())
        throw UsageError("unknown sample format '" + name +
                         "'; accepted: pcm16, pcm24, pcm32, float, double, vorbis");
    return it->second;
}

AudioReader::AudioReader(const std::string &path) : path_(path) {
    SF_INFO info{};
    file_ = sf_open(path.c_str(), SFM_READ, &info);
    if (!file_)
        throw Failure(path + ": cannot read audio: " + sf_strerror(nullptr) +
                      " (any format libsndfile reads is accepted: WAV, FLAC, AIFF, CAF, W64, Ogg, ...)");
    fmt_ = {info.channels, info.samplerate, info.format};
    frames_ = info.frames;
    // Float data scaled to the full integer range, clipped rather than wrapped.
    // Only decoders of floating-point data read the scale, and setting it
    // costs a pass over the whole file (libsndfile measures the peak), so
    // integer PCM goes without.
    if (!is_integer_pcm(info.format)) sf_command(file_, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AudioReader::~AudioReader() {
    if (file_) sf_close(file_);
}

int64_t AudioReader::read_count(int64_t got, int64_t frames) const {
    if (got < 0 || (got < frames && sf_error(file_) != SF_ERR_NO_ERROR))
        throw Failure(path_ + ": read error: " + sf_strerror(file_));
    return got;
}

int64_t AudioReader::read(int32_t *interleaved, int64_t frames) {
    static_assert(sizeof(int) == sizeof(int32_t));
    return read_count(sf_readf_int(file_, reinterpret_cast<int *>(interleaved), frames), frames);
}

int64_t AudioReader::read(int16_t *interleaved, int64_t frames) {
    static_assert(sizeof(short) == sizeof(int16_t));
    return read_count(sf_readf_short(file_, reinterpret_cast<short *>(interleaved), frames), frames);
}

AudioWriter::AudioWriter(int fd, const std::string &shown_path, const AudioFormat &format)
    : path_(shown_path), fd_(fd), channels_(format.channels) {
    SF_INFO info{};
    info.channels = format.channels;
    info.samplerate = format.sample_rate;
    info.format = format.format;
    if (!sf_format_check(&info))
        throw UsageError(shown_path + ": libsndfile cannot write " + format_name(format.format) + " with " +
                         std::to_string(format.channels) + " channels at " +
                         std::to_string(format.sample_rate) + " Hz; choose another --container or --sample-format");
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!file_) throw Failure(shown_path + ": cannot write audio: " + sf_strerror(nullptr));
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
    const sf_count_t n = sf_writef_short(file_, reinterpret_cast<const short *>(interleaved), frames);
    if (n != frames) throw Failure(path_ + ": write error: " + sf_strerror(file_));
    written(frames * channels_ * 2);
}

void AudioWriter::written(int64_t bytes) {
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
    if (f && sf_close(f) != 0) throw Failure(path_ + ": cannot complete the file: " + sf_strerror(nullptr));
}

}  // namespace peq_tool
