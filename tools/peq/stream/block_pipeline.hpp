// The file side of `peq process`: a reader thread fills blocks of whole
// library frames from the source, the frame loop runs the library on them
// in place on the calling thread, and a writer thread writes them out and
// hands them back to the reader. File I/O thus runs beside the frame loop.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace peq_tool {

// The file side of a stream. Samples are interleaved frames, 32-bit ones
// left-justified. The stream reads from one thread of its own and writes
// from another, in large blocks, so file I/O runs beside the frame loop.
struct Source {
    // Reads up to n frames into the buffer, returns the count: fewer only
    // at the end of the audio, which may come at any time (a stream).
    std::function<int64_t(int32_t *, int64_t)> read32;
    // Optional: the same samples shifted down by 16 bits, read exactly. A
    // stream of 16-bit width reads straight into its frames through it.
    std::function<int64_t(int16_t *, int64_t)> read16;
};
struct Sink {
    std::function<void(const int32_t *, int64_t)> write32;
    // Optional: writes 16-bit samples s as write32 writes s << 16.
    std::function<void(const int16_t *, int64_t)> write16;
};
namespace pipeline {

// Frames per file read and write, rounded to whole library frames: few
// enough calls into libsndfile that their cost vanishes, small enough that
// the blocks in flight stay in the caches.
inline constexpr int64_t block_frames_wanted = 16384;
// Blocks in flight between the reader, the frame loop and the writer.
inline constexpr int block_count = 6;

// Largest magnitude of the samples, left-justified 32-bit.
template <typename T>
int64_t peak_of(const T *s, size_t n) {
    T lo = 0, hi = 0;
    for (size_t i = 0; i < n; ++i) {
        lo = std::min(lo, s[i]);
        hi = std::max(hi, s[i]);
    }
    const int64_t m = std::max<int64_t>(hi, -static_cast<int64_t>(lo));
    return sizeof(T) == 2 ? m * 65536 : m;
}

// Whole library frames, interleaved, in the library's width. The reader
// fills a block, the frame loop runs the library on it in place, the writer
// writes it out and hands it back to the reader.
template <typename T>
struct Block {
    std::vector<T> samples;
    int64_t frames = 0;  // frames it carries, a multiple of the frame length
    int64_t valid = 0;   // of those, file frames (the rest pads the last library frame)
};

// The reader and writer threads and the blocks between them. All hand-over
// goes through one mutex (a block changes hands three times per 16k frames),
// with a condition per queue so that a hand-over wakes only the thread it
// concerns. Every thread is joined when the pipeline ends, however it ends.
template <typename T>
class Pipeline {
  public:
    using B = Block<T>;
    struct Queue {
        std::deque<B *> blocks;
        std::condition_variable cv;  // its taker waits on it
    };

    explicit Pipeline(size_t block_samples) : blocks_(block_count) {
        for (auto &b : blocks_) {
            b.samples.resize(block_samples);
            free_.blocks.push_back(&b);
        }
    }
    ~Pipeline() { shutdown(); }
    Pipeline(const Pipeline &) = delete;
    Pipeline &operator=(const Pipeline &) = delete;

    template <typename Reader, typename Writer>
    void start(Reader reader, Writer writer) {
        reader_ = std::thread(std::move(reader));
        writer_ = std::thread(std::move(writer));
    }

    // Reader side.
    B *take_free() { return pop(free_, nullptr); }
    bool give_filled(B *b) { return push(filled_, b); }
    void reading_over() { set(reading_over_, filled_); }
    void read_failed(std::exception_ptr e) { fail(read_error_, e); }

    // Frame loop side: nullptr once the reader is done, or stopped (see raise_if_failed).
    B *take_filled() { return pop(filled_, &reading_over_); }
    bool give_done(B *b) { return push(done_, b); }
    void writing_over() { set(writing_over_, done_); }

    // Writer side.
    B *take_done() { return pop(done_, &writing_over_); }
    bool give_free(B *b) { return push(free_, b); }
    void write_failed(std::exception_ptr e) { fail(write_error_, e); }

    // Ends the threads; throws what stopped the stream, if anything did: a
    // write error (it concerns earlier frames than a read error found
    // meanwhile), else a read error.
    void finish_and_raise() {
        shutdown_when_done();
        raise();
    }
    // Throws as finish_and_raise when the stream was stopped; returns otherwise.
    void raise_if_failed() {
        {
            std::lock_guard<std::mutex> lock(m_);
            if (!stop_) return;
        }
        shutdown();
        raise();
    }

  private:
    B *pop(Queue &q, const bool *over) {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            if (stop_) return nullptr;
            if (!q.blocks.empty()) {
                B *b = q.blocks.front();
                q.blocks.pop_front();
                return b;
            }
            if (over && *over) return nullptr;
            q.cv.wait(lock);
        }
    }
    bool push(Queue &q, B *b) {
        std::lock_guard<std::mutex> lock(m_);
        if (stop_) return false;
        q.blocks.push_back(b);
        q.cv.notify_one();
        return true;
    }
    void set(bool &flag, Queue &q) {
        std::lock_guard<std::mutex> lock(m_);
        flag = true;
        q.cv.notify_one();
    }
    void stop_all() {
        stop_ = true;
        for (Queue *q : {&free_, &filled_, &done_}) q->cv.notify_all();
    }
    void fail(std::exception_ptr &slot, std::exception_ptr e) {
        std::lock_guard<std::mutex> lock(m_);
        if (!slot) slot = e;
        stop_all();
    }
    void shutdown() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_all();
        }
        join();
    }
    void shutdown_when_done() {
        writing_over();
        join();
    }
    void join() {
        if (reader_.joinable()) reader_.join();
        if (writer_.joinable()) writer_.join();
    }
    void raise() {
        std::exception_ptr e;
        {
            std::lock_guard<std::mutex> lock(m_);
            e = write_error_ ? write_error_ : read_error_;
        }
        if (e) std::rethrow_exception(e);
    }

    std::vector<B> blocks_;
    std::mutex m_;
    Queue free_, filled_, done_;
    bool reading_over_ = false, writing_over_ = false, stop_ = false;
    std::exception_ptr read_error_, write_error_;
    std::thread reader_, writer_;
};

// The file reads of one block in the library's width; the peak is that of
// the samples as the file gave them.
inline int64_t read_block(const Source &source, int32_t *out, int64_t n, int C,
                          std::vector<int32_t> &, int64_t &peak) {
    const int64_t got = source.read32(out, n);
    peak = std::max(peak, peak_of(out, static_cast<size_t>(got) * C));
    return got;
}
inline int64_t read_block(const Source &source, int16_t *out, int64_t n, int C,
                          std::vector<int32_t> &wide, int64_t &peak) {
    const size_t samples = static_cast<size_t>(n) * C;
    if (source.read16) {
        const int64_t got = source.read16(out, n);
        peak = std::max(peak, peak_of(out, static_cast<size_t>(got) * C));
        return got;
    }
    wide.resize(samples);
    const int64_t got = source.read32(wide.data(), n);
    const size_t m = static_cast<size_t>(got) * C;
    peak = std::max(peak, peak_of(wide.data(), m));
    for (size_t i = 0; i < m; ++i) out[i] = static_cast<int16_t>(wide[i] >> 16);
    return got;
}

}  // namespace pipeline

// The blocks of a stream as the frame loop sees them. Every thread is joined
// when the stream ends, however it ends.
template <typename T>
class BlockStream {
  public:
    using Block = pipeline::Block<T>;
    // Takes the file frames of a block, in order, on the writer's thread.
    using WriteBlock = std::function<void(const T *, int64_t)>;

    BlockStream(const Source &source, int channels, int frame_len, WriteBlock write_block)
        : C_(channels),
          N_(frame_len),
          block_frames_(std::max<int64_t>(1, pipeline::block_frames_wanted / N_) * N_),
          write_(std::move(write_block)),
          pipe_(static_cast<size_t>(block_frames_) * C_) {
        pipe_.start([this, &source] { read_all(source); }, [this] { write_all(); });
    }

    // The next block read, nullptr at the end of the source. Throws what
    // stopped the stream (a read or a write error).
    Block *next() {
        Block *b = pipe_.take_filled();
        if (!b) pipe_.raise_if_failed();
        return b;
    }
    // A block whose frames are done, to the writer.
    void send(Block *b) {
        if (!pipe_.give_done(b)) pipe_.raise_if_failed();
    }
    // Waits for the writer and throws what stopped the stream, if anything
    // did; the counts below are final then.
    void finish() { pipe_.finish_and_raise(); }

    int64_t file_frames() const { return file_frames_; }
    int64_t peak_in() const {
        return peak_in_;
    }  // left-justified 32-bit, as the file gave the samples

  private:
    void read_all(const Source &source) {
        try {
            std::vector<int32_t> wide;
            // Until the source runs dry: a stream says its length only by ending.
            for (bool more = true; more;) {
                Block *b = pipe_.take_free();
                if (!b) return;
                const int64_t got = pipeline::read_block(source, b->samples.data(), block_frames_,
                                                         C_, wide, peak_in_);
                more = got == block_frames_;
                if (got == 0) {
                    pipe_.give_free(b);
                    break;
                }
                // The last library frame is padded with silence.
                const int64_t frames = (got + N_ - 1) / N_ * N_;
                std::fill(b->samples.begin() + got * C_, b->samples.begin() + frames * C_, T{0});
                b->frames = frames;
                b->valid = got;
                file_frames_ += got;
                if (!pipe_.give_filled(b)) return;
            }
            pipe_.reading_over();
        } catch (...) {
            pipe_.read_failed(std::current_exception());
        }
    }
    void write_all() {
        try {
            while (Block *b = pipe_.take_done()) {
                if (b->valid > 0) write_(b->samples.data(), b->valid);
                if (!pipe_.give_free(b)) return;
            }
        } catch (...) {
            pipe_.write_failed(std::current_exception());
        }
    }

    const int C_, N_;
    const int64_t block_frames_;
    const WriteBlock write_;
    // The reader's and the writer's, read once they are joined; declared
    // before the pipeline, which joins them when it goes.
    int64_t peak_in_ = 0, file_frames_ = 0;
    pipeline::Pipeline<T> pipe_;
};

}  // namespace peq_tool
