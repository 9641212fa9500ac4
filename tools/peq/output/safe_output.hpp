// Where an output goes, so that no file is ever half-written or destroyed.
//
// - A regular file (or a name not yet taken) is written to an unnamed
//   temporary file in its directory (O_TMPFILE), linked into place over the
//   old file only when complete: a failure, a signal or even SIGKILL leaves
//   the destination as it was and nothing beside it. Where the file system
//   has no O_TMPFILE, a hidden named temporary file takes its place.
// - A symlink is followed: the file it points to is replaced, the link stays.
// - A file with other hard links is replaced under this name only: the
//   other names keep the old contents, and a warning says so.
// - A character device (/dev/null) or a FIFO is written to directly, in
//   order; so is stdout, named "-".
// - Anything else (a directory, a socket, a block device) is refused.
// The input may be the destination itself: it stays open under its old inode.
#pragma once

#include <optional>
#include <string>

namespace peq_tool {

class SafeOutput {
  public:
    explicit SafeOutput(std::string destination);  // Failure when it cannot be created
    ~SafeOutput();                                 // discards the data unless committed
    SafeOutput(const SafeOutput &) = delete;
    SafeOutput &operator=(const SafeOutput &) = delete;

    int fd() const { return fd_; }
    const std::string &destination() const { return dest_; }
    // Written in place (stdout, a device, a FIFO): no temporary file, no rename.
    bool direct() const { return direct_; }
    // Whether the data can be rewritten after the fact (a file's header).
    bool seekable() const { return seekable_; }
    // Replaces the destination; says the warning below on stderr unless it
    // was taken.
    void commit();
    // What the replacement does to the destination's other hard links, or "".
    std::string take_link_warning() { return std::move(link_warning_); }

  private:
    std::string dest_;    // as the user gave it
    std::string target_;  // the file replaced: dest_ with symlinks resolved
    std::string temp_;    // the named temporary file, when O_TMPFILE is not available
    std::string link_warning_;
    int fd_ = -1;
    int ticket_ = -1;
    bool direct_ = false, seekable_ = true, owns_fd_ = true, committed_ = false;
};

// The file an output path would replace, for comparing outputs with inputs
// and with each other: device and inode of an existing file (symlinks
// followed), else its absolute path.
struct FileIdentity {
    unsigned long long device = 0, inode = 0;
    std::string path;  // when the file does not exist yet
    bool operator==(const FileIdentity &) const = default;
};
std::optional<FileIdentity> identify_file(const std::string &path);

}  // namespace peq_tool
