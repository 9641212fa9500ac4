// A pipe, FIFO or device read in order, for libsndfile's virtual I/O, in
// flat memory however long the stream.
//
// While the file is opened, libsndfile's format probes read from the start
// and seek back, so the bytes stay buffered, up to a bounded look-ahead. A
// file reader also seeks over whole chunks: over the audio data, to look
// for chunks after it, or over a chunk before the audio (JUNK, a picture).
// Such a skip over bytes not yet read is first answered as the end of the
// stream, without reading (nor waiting for a live stream), which is right
// for the skip over the data; when the open then fails, it is retried with
// the first such skip read through instead, kept where the look-ahead has
// room and dropped where not (see open_virtual in audio_reader.cpp).
// Once open, only a window behind the reading position is kept, and a
// seek forward reads through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sndfile.h>

namespace peq_tool {

class ByteStream {
  public:
    // The most bytes held while the header is parsed.
    static constexpr int64_t look_ahead = int64_t{16} << 20;

    explicit ByteStream(int fd);  // takes the descriptor over
    ~ByteStream();
    ByteStream(const ByteStream &) = delete;
    ByteStream &operator=(const ByteStream &) = delete;

    SF_VIRTUAL_IO *io() { return &io_; }
    // Another attempt at opening, from the start: a skip beyond the
    // look-ahead is read through when `read_through_skip` (the first one
    // only), else answered as the end.
    void restart(bool read_through_skip);
    // Whether the attempt since restart answered a skip as the end.
    bool answered_skip() const { return answered_skip_; }
    // Whether the header needed more than the look-ahead.
    bool over_look_ahead() const { return over_look_ahead_; }
    void opened();  // the header is parsed: keep only a window
    int64_t position() const { return pos_; }
    const std::string &error() const { return error_; }  // a failed read, if any

  private:
    struct Segment {
        int64_t start;
        std::vector<char> bytes;
    };
    static sf_count_t length(void *self);
    static sf_count_t seek(sf_count_t offset, int whence, void *self);
    static sf_count_t read(void *to, sf_count_t count, void *self);
    static sf_count_t write(const void *, sf_count_t, void *);
    static sf_count_t tell(void *self);
    bool fill(int64_t up_to);     // buffers bytes up to that offset; false at the end
    bool discard_to(int64_t to);  // reads through to that offset, keeping nothing
    int64_t end() const { return base_ + static_cast<int64_t>(buf_.size()); }
    int64_t held() const;
    sf_count_t read_at(char *to, int64_t count);

    SF_VIRTUAL_IO io_{};
    int fd_;
    std::vector<Segment> kept_;  // earlier pieces of the header, before skips read through
    std::vector<char> buf_;      // the bytes from base_ on, as read
    int64_t base_ = 0;
    int64_t pos_ = 0;
    bool eof_ = false, opened_ = false;
    bool read_through_ = false, answered_skip_ = false, over_look_ahead_ = false;
    std::string error_;
};

}  // namespace peq_tool
