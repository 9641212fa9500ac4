// An output file that appears only when it is complete: the data go to a
// temporary file in the destination's directory, renamed over the
// destination on commit. A failure, an exception or Ctrl-C removes the
// temporary file and leaves an existing destination untouched; the input
// may be the destination itself, since it stays open under its old inode.
#pragma once

#include <string>

namespace peq_tool {

class SafeOutput {
public:
    explicit SafeOutput(std::string destination);  // Failure when it cannot be created
    ~SafeOutput();                                  // removes the temporary file unless committed
    SafeOutput(const SafeOutput &) = delete;
    SafeOutput &operator=(const SafeOutput &) = delete;

    int fd() const { return fd_; }
    const std::string &temp_path() const { return temp_; }
    const std::string &destination() const { return dest_; }
    void commit();

private:
    std::string dest_, temp_;
    int fd_ = -1;
    int slot_ = -1;
    bool committed_ = false;
};

// SIGINT and SIGTERM remove every temporary file at once and raise the flag
// the processing loops poll.
void install_interrupt_handlers();
bool interrupted();

}  // namespace peq_tool
