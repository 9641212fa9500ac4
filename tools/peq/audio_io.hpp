// Audio files through libsndfile. Samples travel as interleaved 32-bit
// integers, left-justified whatever the file's width (a 16-bit sample s
// arrives as s << 16), which is how libsndfile's int interface reads and
// writes every format; for encodings of 16 bits or fewer (see
// shorts_are_exact) they may travel as the 16-bit samples themselves.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include <sndfile.h>

namespace peq_tool {

struct AudioFormat {
    int channels = 0;
    int sample_rate = 0;
    int format = 0;  // SF_FORMAT_* container | subtype
};

// Bits of the source's samples: 8, 16, 24 or 32 (float and unknown: 32).
int format_bits(int format);
std::string format_name(int format);  // "WAV, 16-bit PCM"

// True when libsndfile's short interface reads and writes this encoding
// exactly as its int interface does shifted by 16 bits (PCM of 16 bits or
// fewer), so 16-bit samples need no conversion on the way. Not so for
// u-law, A-law, float and the rest, which round differently.
bool shorts_are_exact(int format);

// --container and --sample-format, for the names users type; both throw
// UsageError for an unknown name.
int container_from_name(const std::string &name);
int subtype_from_name(const std::string &name);

class AudioReader {
public:
    explicit AudioReader(const std::string &path);  // Failure when unreadable
    ~AudioReader();
    AudioReader(const AudioReader &) = delete;
    AudioReader &operator=(const AudioReader &) = delete;

    const AudioFormat &format() const { return fmt_; }
    int64_t frames() const { return frames_; }
    // Reads up to `frames` frames; returns how many it read.
    int64_t read(int32_t *interleaved, int64_t frames);
    int64_t read(int16_t *interleaved, int64_t frames);

private:
    // The count libsndfile returned, or Failure if the read stopped short on
    // an error rather than at the end of the file.
    int64_t read_count(int64_t got, int64_t frames) const;

    std::string path_;
    SNDFILE *file_ = nullptr;
    AudioFormat fmt_;
    int64_t frames_ = 0;
};

class AudioWriter {
public:
    // Writes to an open descriptor (the safe output's temporary file).
    AudioWriter(int fd, const std::string &shown_path, const AudioFormat &format);
    ~AudioWriter();
    AudioWriter(const AudioWriter &) = delete;
    AudioWriter &operator=(const AudioWriter &) = delete;

    void write(const int32_t *interleaved, int64_t frames);
    void write(const int16_t *interleaved, int64_t frames);
    void close();  // Failure when the file could not be completed

private:
    void written(int64_t bytes);
    void stop_syncing();

    std::string path_;
    SNDFILE *file_ = nullptr;
    int fd_ = -1;
    int channels_ = 0;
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
