#include "safe_output.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "errors.hpp"
#include "signals.hpp"

namespace peq_tool {

namespace {

std::string directory_of(const std::string &path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string &path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string error_text() {
    return std::strerror(errno);
}

// The path a chain of symlinks ends at, whether or not that file exists.
// Links under /proc (/dev/stdout -> /proc/self/fd/1 -> "pipe:[123]") are
// the kernel's own: their text names no path, but opening them works.
std::string follow_links(const std::string &path) {
    std::string p = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || p.rfind("/proc/", 0) == 0)
            return p;
        char buf[PATH_MAX];
        const ssize_t n = readlink(p.c_str(), buf, sizeof buf - 1);
        if (n < 0) return p;
        const std::string link(buf, static_cast<size_t>(n));
        p = link[0] == '/' ? link : directory_of(p) + "/" + link;
    }
    throw Failure(path + ": too many levels of symbolic links");
}

const char *kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// A fresh hidden name beside the target for the moment between linking the
// finished file in and renaming it over the target.
std::string hidden_name(const std::string &target, std::mt19937_64 &rng) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06llx",
                  static_cast<unsigned long long>(rng() & 0xFFFFFF));
    return directory_of(target) + "/." + base_of(target) + ".peq-" + suffix;
}

}  // namespace

SafeOutput::SafeOutput(std::string destination) : dest_(std::move(destination)) {
    if (dest_ == "-") {
        if (isatty(STDOUT_FILENO))
            throw Failure(
                "-: stdout is a terminal; redirect it to a file or a pipe (peq ... - > out.wav)");
        fd_ = STDOUT_FILENO;
        owns_fd_ = false;
        direct_ = true;
        seekable_ = lseek(fd_, 0, SEEK_CUR) != -1;
        direct_output_opened();
        return;
    }
    target_ = follow_links(dest_);
    struct stat st {};
    const bool exists = stat(target_.c_str(), &st) == 0;
    if (exists && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        // A FIFO blocks here until a reader opens it; a signal still ends the tool.
        fd_ = open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) throw Failure(dest_ + ": cannot open for writing: " + error_text());
        direct_ = true;
        seekable_ = lseek(fd_, 0, SEEK_CUR) != -1;
        direct_output_opened();
        return;
    }
    if (exists && !S_ISREG(st.st_mode))
        throw Failure(dest_ + ": is " + kind_of(st.st_mode) +
                      "; give a file name (character devices such as /dev/null and FIFOs are "
                      "written to directly)");
    // The file's real place, for one reached through /proc or a linked directory.
    if (char real[PATH_MAX]; exists && realpath(target_.c_str(), real)) target_ = real;

    // The finished file gets the destination's permissions, or the usual ones.
    mode_t mode;
    if (exists && st.st_nlink > 1) {
        const auto others = static_cast<unsigned long long>(st.st_nlink - 1);
        link_warning_ = "warning: " + dest_ + " has " + std::to_string(others) +
                        " other hard link" + (others == 1 ? "" : "s") + ", which keep" +
                        (others == 1 ? "s" : "") +
                        " the old contents: the new file replaces this name only";
    }
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    const std::string dir = directory_of(target_);
    fd_ = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No unnamed files here: a hidden named one, removed on failure and by the signal handler.
        std::string pattern = dir + "/." + base_of(target_) + ".peq-XXXXXX";
        fd_ = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ >= 0) {
            temp_ = pattern;
            ticket_ = remember_temp_name(temp_);
        }
    }
    if (fd_ < 0) throw Failure(dest_ + ": cannot create a file in " + dir + ": " + error_text());
    fchmod(fd_, mode);
}

SafeOutput::~SafeOutput() {
    if (direct_) direct_output_closed();
    if (fd_ >= 0 && owns_fd_) ::close(fd_);
    if (!committed_ && !temp_.empty()) unlink(temp_.c_str());
    forget_temp_name(ticket_);
}

void SafeOutput::commit() {
    if (direct_) {
        committed_ = true;
        return;
    }
    if (fsync(fd_) != 0) throw Failure(dest_ + ": cannot write: " + error_text());
    if (temp_.empty()) {
        // Link the unnamed file in under a hidden name, then rename that over
        // the target: linkat never replaces an existing name.
        std::mt19937_64 rng(std::random_device{}());
        const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
        for (int attempt = 0;; ++attempt) {
            std::string name = hidden_name(target_, rng);
            const int ticket = remember_temp_name(name);
            if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
                temp_ = name;
                forget_temp_name(ticket_);
                ticket_ = ticket;
                break;
            }
            forget_temp_name(ticket);
            if (errno != EEXIST || attempt == 100)
                throw Failure(dest_ + ": cannot link the finished file into " +
                              directory_of(target_) + ": " + error_text());
        }
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw Failure(dest_ + ": cannot write: " + error_text());
    if (std::rename(temp_.c_str(), target_.c_str()) != 0)
        throw Failure(dest_ + ": cannot replace the file: " + error_text());
    committed_ = true;
    forget_temp_name(ticket_);
    ticket_ = -1;
    if (!link_warning_.empty()) std::cerr << link_warning_ << std::endl;
}

std::optional<FileIdentity> identify_file(const std::string &path) {
    if (path == "-") return std::nullopt;
    const std::string target = follow_links(path);
    struct stat st {};
    if (stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return std::nullopt;  // devices and FIFOs may well be named twice
        return FileIdentity{static_cast<unsigned long long>(st.st_dev),
                            static_cast<unsigned long long>(st.st_ino),
                            {}};
    }
    char dir[PATH_MAX];
    if (!realpath(directory_of(target).c_str(), dir)) return FileIdentity{0, 0, target};
    return FileIdentity{0, 0, std::string(dir) + "/" + base_of(target)};
}

}  // namespace peq_tool
