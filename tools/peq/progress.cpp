#include "progress.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace peq_tool {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string format_dbfs(long long peak) {
    if (peak <= 0) return "-inf dBFS";
    char b[32];
    std::snprintf(b, sizeof b, "%.1f dBFS", 20.0 * std::log10(static_cast<double>(peak) / 2147483648.0));
    return b;
}

ProgressBar::ProgressBar(double total, bool enabled)
    : total_(total), enabled_(enabled && isatty(STDERR_FILENO)), start_(std::chrono::steady_clock::now()),
      last_(start_) {}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::add(double s) {
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    done_ += s;
    draw(false);
}

void ProgressBar::draw(bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    const double elapsed = seconds_since(start_);
    const double frac = total_ > 0 ? std::min(1.0, done_ / total_) : 1.0;
    constexpr int width = 30;
    const int fill = static_cast<int>(frac * width);
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < fill ? '#' : '-';
    bar[width] = '\0';
    std::fprintf(stderr, "\r[%s] %3d%%  %02d:%02d  %.0fx real time ", bar, static_cast<int>(frac * 100),
                 static_cast<int>(elapsed) / 60, static_cast<int>(elapsed) % 60,
                 elapsed > 0 ? done_ / elapsed : 0.0);
    std::fflush(stderr);
}

void ProgressBar::finish() {
    if (!enabled_ || finished_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    draw(true);
    std::fprintf(stderr, "\n");
}

}  // namespace peq_tool
