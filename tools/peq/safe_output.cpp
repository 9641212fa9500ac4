#include "safe_output.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "errors.hpp"

namespace peq_tool {

namespace {

constexpr int slot_count = 256;
std::atomic<const char *> temp_paths[slot_count];
std::atomic<bool> interrupt_flag{false};

extern "C" void on_interrupt(int sig) {
    interrupt_flag.store(true);
    for (auto &slot : temp_paths)
        if (const char *p = slot.load()) unlink(p);  // async-signal-safe
    // A second signal ends the tool at once.
    std::signal(sig, SIG_DFL);
}

int take_slot(const char *path) {
    for (int i = 0; i < slot_count; ++i) {
        const char *expected = nullptr;
        if (temp_paths[i].compare_exchange_strong(expected, path)) return i;
    }
    return -1;
}

std::string directory_of(const std::string &path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string &path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

SafeOutput::SafeOutput(std::string destination) : dest_(std::move(destination)) {
    struct stat st {};
    if (stat(dest_.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw Failure(dest_ + ": is a directory; give a file name");
    const std::string dir = directory_of(dest_);
    std::string pattern = dir + "/." + base_of(dest_) + ".peq-XXXXXX";
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0)
        throw Failure(dest_ + ": cannot create a file in " + dir + ": " + std::strerror(errno));
    temp_ = pattern;
    slot_ = take_slot(temp_.c_str());
    // The finished file gets the destination's permissions, or the usual ones.
    mode_t mode;
    if (stat(dest_.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd_, mode);
}

SafeOutput::~SafeOutput() {
    if (slot_ >= 0) temp_paths[slot_].store(nullptr);
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temp_.empty()) unlink(temp_.c_str());
}

void SafeOutput::commit() {
    if (interrupted()) throw Interrupted();
    if (fsync(fd_) != 0 || ::close(fd_) != 0) {
        fd_ = -1;
        throw Failure(dest_ + ": cannot write: " + std::strerror(errno));
    }
    fd_ = -1;
    if (std::rename(temp_.c_str(), dest_.c_str()) != 0)
        throw Failure(dest_ + ": cannot replace the file: " + std::strerror(errno));
    committed_ = true;
    if (slot_ >= 0) temp_paths[slot_].store(nullptr);
    slot_ = -1;
}

void install_interrupt_handlers() {
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

bool interrupted() { return interrupt_flag.load(); }

}  // namespace peq_tool
