#include "progress.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>

namespace peq_tool {

namespace {

int terminal_width() {
    struct winsize ws {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    if (const char *c = std::getenv("COLUMNS"); c && std::atoi(c) > 0) return std::atoi(c);
    return 80;
}

std::string clock_text(double seconds) {
    const long s = std::lround(std::max(0.0, seconds));
    char b[32];
    if (s >= 3600)
        std::snprintf(b, sizeof b, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(b, sizeof b, "%ld:%02ld", s / 60, s % 60);
    return b;
}

}  // namespace

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string format_full_scale_dbfs(double peak) {
    if (!(peak > 0)) return "-inf dBFS";
    const double db = 20.0 * std::log10(peak);
    char b[32];
    std::snprintf(b, sizeof b, db >= 0.05 ? "%+.1f dBFS" : "%.1f dBFS", db);
    return b;
}

std::string format_dbfs(long long peak) {
    return format_full_scale_dbfs(static_cast<double>(peak) / 2147483648.0);
}

ProgressBoard::ProgressBoard(bool enabled) : enabled_(enabled && isatty(STDERR_FILENO)) {}

ProgressBoard::~ProgressBoard() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (drawn_) std::fputs("\n", stderr);
}

int ProgressBoard::start(const std::string &name, double total_seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back({name, total_seconds, 0, std::chrono::steady_clock::now(), true});
    if (enabled_) draw();
    return static_cast<int>(jobs_.size()) - 1;
}

void ProgressBoard::update(int job, double done_seconds) {
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_[static_cast<size_t>(job)].done = done_seconds;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(100)) return;
    draw();
}

void ProgressBoard::finish(int job) {
    std::lock_guard<std::mutex> lock(mutex_);
    Job &j = jobs_[static_cast<size_t>(job)];
    j.running = false;
    if (j.total > 0) j.done = j.total;
    if (!enabled_) return;
    erase();
    std::fputs((line(j, terminal_width()) + "\n").c_str(), stderr);
    draw();
}

void ProgressBoard::drop(int job) {
    std::lock_guard<std::mutex> lock(mutex_);
    Job &j = jobs_[static_cast<size_t>(job)];
    if (!j.running) return;
    j.running = false;
    if (enabled_) draw();
}

void ProgressBoard::message(const std::string &text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (enabled_) erase();
    std::fputs((text + "\n").c_str(), stderr);
    if (enabled_) draw();
    std::fflush(stderr);
}

// "name  [#####-----]  42%  0:12, 0:17 left  35x", cut to the terminal's width.
std::string ProgressBoard::line(const Job &j, int width) const {
    const double elapsed = seconds_since(j.start);
    std::string tail;
    char b[96];
    if (j.total > 0) {
        const double frac = std::min(1.0, j.done / j.total);
        std::snprintf(b, sizeof b, " %3d%%  %s", static_cast<int>(std::floor(frac * 100)),
                      clock_text(elapsed).c_str());
        tail = b;
        if (j.running && j.done > 0)
            tail += ", " + clock_text(elapsed * (j.total - j.done) / j.done) + " left";
    } else {
        tail = "  " + clock_text(j.done) + " of audio in " + clock_text(elapsed);
    }
    if (elapsed > 0.05 && j.done > 0) {
        std::snprintf(b, sizeof b, "  %.0fx", j.done / elapsed);
        tail += b;
    }
    const int avail = width - 1;  // the last column would wrap on some terminals
    std::string name = j.name;
    const int name_room = std::max(8, avail / 3);
    if (static_cast<int>(name.size()) > name_room)
        name = "..." + name.substr(name.size() - (name_room - 3));
    std::string out = name + " ";
    const int bar = avail - static_cast<int>(out.size() + tail.size()) - 2;
    if (j.total > 0 && bar >= 10) {
        const int fill = static_cast<int>(std::min(1.0, j.done / j.total) * bar);
        out += "[" + std::string(static_cast<size_t>(fill), '#') +
               std::string(static_cast<size_t>(bar - fill), '-') + "]";
    }
    out += tail;
    if (static_cast<int>(out.size()) > avail) out.resize(static_cast<size_t>(std::max(0, avail)));
    return out;
}

void ProgressBoard::erase() {
    if (drawn_ > 1) std::fprintf(stderr, "\x1b[%dA", drawn_ - 1);
    if (drawn_ > 0) std::fputs("\r\x1b[J", stderr);
    drawn_ = 0;
}

void ProgressBoard::draw() {
    last_ = std::chrono::steady_clock::now();
    const int width = terminal_width();
    std::string s;
    if (drawn_ > 1) s += "\x1b[" + std::to_string(drawn_ - 1) + "A";
    s += "\r";
    int lines = 0;
    for (const auto &j : jobs_) {
        if (!j.running) continue;
        if (lines++) s += "\n";
        s += line(j, width) + "\x1b[K";
    }
    if (lines < drawn_) s += "\x1b[J";
    std::fputs(s.c_str(), stderr);
    std::fflush(stderr);
    drawn_ = lines;
}

}  // namespace peq_tool
