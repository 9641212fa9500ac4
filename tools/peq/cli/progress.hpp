// Progress on stderr, only when stderr is a terminal: one line per running
// job, as wide as the terminal, with the share done, the time elapsed and
// the time left; a finished job's line stays at 100 %. Text that goes to
// stderr meanwhile (summaries, warnings) goes through the board, above it.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace peq_tool {

class ProgressBoard {
  public:
    explicit ProgressBoard(bool enabled);
    ~ProgressBoard();
    ProgressBoard(const ProgressBoard &) = delete;
    ProgressBoard &operator=(const ProgressBoard &) = delete;

    bool enabled() const { return enabled_; }
    // A job with this many seconds of audio (0 or less: unknown, a stream).
    int start(const std::string &name, double total_seconds);
    void update(int job, double done_seconds);  // redraws at most every 100 ms
    void finish(int job);                       // its line at 100 %, kept above the board
    void drop(int job);                         // a job that failed: its line goes
    // A line of text on stderr (printed whether or not the board shows).
    void message(const std::string &text);

  private:
    struct Job {
        std::string name;
        double total = 0, done = 0;
        std::chrono::steady_clock::time_point start;
        bool running = true;
    };
    std::string line(const Job &job, int width) const;
    void erase();
    void draw();

    std::mutex mutex_;
    std::vector<Job> jobs_;
    bool enabled_;
    int drawn_ = 0;  // board lines on the screen
    std::chrono::steady_clock::time_point last_;
};

double seconds_since(std::chrono::steady_clock::time_point start);
std::string format_dbfs(long long peak_left_justified);  // "-3.1 dBFS", "-inf dBFS"
std::string format_full_scale_dbfs(double peak);  // of 1.0 as full scale: "+3.5 dBFS" above it

}  // namespace peq_tool
