// The progress bar on stderr (only when stderr is a terminal) and the
// one-line summary of a processed file.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

namespace peq_tool {

class ProgressBar {
public:
    // total: seconds of audio to process (all files of a batch).
    ProgressBar(double total_audio_seconds, bool enabled);
    ~ProgressBar();
    void add(double audio_seconds);  // thread-safe
    void finish();

private:
    void draw(bool force);
    std::mutex mutex_;
    double total_, done_ = 0;
    bool enabled_, finished_ = false;
    std::chrono::steady_clock::time_point start_, last_;
};

double seconds_since(std::chrono::steady_clock::time_point start);
std::string format_dbfs(long long peak_left_justified);  // "-3.1 dBFS", "-inf dBFS"

}  // namespace peq_tool
