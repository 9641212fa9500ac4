// Audio files through libsndfile. Samples travel as interleaved 32-bit
// integers, left-justified whatever the file's width (a 16-bit sample s
// arrives as s << 16); for encodings of 16 bits or fewer (see
// shorts_are_exact) they may travel as the 16-bit samples themselves.
// Floating-point data keep their level: +-1.0 is full scale, and values
// beyond it saturate and are counted.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sndfile.h>

namespace peq_tool {

class ByteStream;
class SafeOutput;

struct AudioFormat {
    int channels = 0;
    int sample_rate = 0;
    int format = 0;  // SF_FORMAT_* container | subtype
    // The speaker of each channel (SF_CHANNEL_MAP_*) where the file names
    // them (a WAVEX channel mask, CAF's layout), else empty.
    std::vector<int> channel_map;
};

// Bits of the source's samples: 8, 16, 20, 24 or 32 (float and unknown: 32).
int format_bits(int format);
std::string format_name(int format);  // "WAV, Signed 16 bit PCM"

// True when libsndfile's short interface reads and writes this encoding
// exactly as its int interface does shifted by 16 bits (PCM of 16 bits or
// fewer), so 16-bit samples need no conversion on the way. Not so for
// u-law, A-law, float and the rest, which round differently.
bool shorts_are_exact(int format);

// Encodings decoded to floating point (float, double, Vorbis, Opus, MPEG):
// read as doubles, since libsndfile's int interface would scale them.
bool is_float_coded(int format);

// --container and --sample-format, for the names users type; both throw
// UsageError for an unknown name.
int container_from_name(const std::string &name);
int subtype_from_name(const std::string &name);
// The container a file name's extension asks for (.wav .flac .aiff .aif
// .ogg .oga .opus .caf .w64 .au .snd .rf64 .mp3, and libsndfile's other
// extensions), or 0; UsageError for an audio format libsndfile cannot
// write (.m4a, .aac, .wma, ...).
int container_from_extension(const std::string &path);
// The encoding an extension names within its container (.opus, .mp3), or 0.
int subtype_from_extension(const std::string &path);

// The format of OUT: the container from --container, else OUT's extension,
// else WAV for stdout, else the input's; the sample format from
// --sample-format, else the input's where the container takes it, else the
// nearest it does. UsageError when libsndfile cannot write the result.
int choose_output_format(const AudioFormat &in, const std::string &out_path, int container,
                         int subtype);
// The same for --as-device, whose samples are written unchanged: PCM of the
// device's width (16 or 32 bits) in the container chosen as above; a
// --sample-format of another width, or a container that cannot hold the
// width, is a UsageError.
int choose_device_output_format(const AudioFormat &in, const std::string &out_path, int container,
                                int subtype, int device_bits);

class AudioReader {
  public:
    // A file, a FIFO or a device, or "-" for stdin; streams are read in
    // order, never seeked, in flat memory. Where the header leaves the
    // length open (a writer to a pipe), a stream or file is read to its
    // end. Failure when unreadable.
    explicit AudioReader(const std::string &path);
    ~AudioReader();
    AudioReader(const AudioReader &) = delete;
    AudioReader &operator=(const AudioReader &) = delete;

    const AudioFormat &format() const { return fmt_; }
    // Frames the header claims, or -1 where the length is unknown.
    int64_t claimed_frames() const { return claimed_; }
    // Reads up to `frames` frames; fewer only at the end of the audio.
    int64_t read(int32_t *interleaved, int64_t frames);
    int64_t read(int16_t *interleaved, int64_t frames);  // for shorts_are_exact formats

    int64_t frames_read() const { return frames_read_; }
    // Floating-point samples beyond full scale, per channel.
    const std::vector<int64_t> &clipped() const { return clipped_; }
    // The largest magnitude of the floating-point samples read, before they
    // saturate (1.0 is full scale); 0 for integer data.
    double float_peak() const { return float_peak_; }
    // After the last read: what is missing when the audio ended before the
    // header's count (frames read and claimed), else "".
    std::string shortfall() const;

  private:
    template <typename T, typename Read>
    int64_t read_all(T *out, int64_t frames, Read read_some);
    void read_stream_raw(const SF_INFO &info);
    void read_file_raw(const SF_INFO &info, int64_t file_size);

    std::string path_;
    std::unique_ptr<ByteStream> stream_;
    SNDFILE *file_ = nullptr;
    AudioFormat fmt_;
    int64_t claimed_ = -1, frames_read_ = 0;
    int64_t limit_ = -1;  // frames read at most, or -1 to the end
    bool ended_ = false, unterminated_ogg_ = false;
    std::string end_error_;  // libsndfile's complaint where the audio ended early
    std::vector<double> scratch_;
    std::vector<int64_t> clipped_;
    double float_peak_ = 0;
};

class AudioWriter {
  public:
    // Writes to the safe output's descriptor; `frames` is the length to
    // come, or -1 when unknown (a WAV header written to a pipe says it).
    AudioWriter(const SafeOutput &out, const AudioFormat &format, int64_t frames);
    ~AudioWriter();
    AudioWriter(const AudioWriter &) = delete;
    AudioWriter &operator=(const AudioWriter &) = delete;

    void write(const int32_t *interleaved, int64_t frames);
    void write(const int16_t *interleaved, int64_t frames);
    void close();  // Failure when the file could not be completed

  private:
    struct WavStream;
    void written(int64_t bytes);
    void stop_syncing();

    std::unique_ptr<WavStream> wav_;  // a WAV header and raw samples to a pipe
    SF_VIRTUAL_IO io_{};
    std::string path_;
    SNDFILE *file_ = nullptr;
    int fd_ = -1;
    int channels_ = 0;
    bool sync_ = true;
    // The safe output syncs the file before it replaces the destination, and
    // a sync costs about as long as the disk takes for the data. A thread of
    // its own syncs what is written so far every few megabytes, beside the
    // processing, so that the final sync finds little left.
    int64_t unsynced_ = 0;  // bytes handed to libsndfile since the last request
    std::thread syncer_;
    std::mutex sync_mutex_;
    std::condition_variable sync_cv_;
    bool sync_wanted_ = false, sync_stop_ = false;
};

}  // namespace peq_tool
