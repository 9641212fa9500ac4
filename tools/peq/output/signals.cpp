#include "signals.hpp"

#include <atomic>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace peq_tool {

namespace {

constexpr int slot_count = 256;
std::atomic<const char *> temp_names[slot_count];
std::atomic<int> direct_outputs{0};

// Names live until the process ends: the handler may read a slot on one
// thread while another thread forgets it.
std::mutex names_mutex;
std::vector<std::unique_ptr<char[]>> &kept_names() {
    static std::vector<std::unique_ptr<char[]>> names;
    return names;
}

void say(const char *s) {
    const ssize_t ignored = ::write(STDERR_FILENO, s, std::strlen(s));
    (void)ignored;
}

// Signals whose default action ends the process: each one removes the named
// temporary files first. SIGKILL and SIGSTOP cannot be caught.
constexpr int handled[] = {SIGINT,  SIGTERM, SIGHUP,  SIGPIPE, SIGQUIT,   SIGUSR1,
                           SIGUSR2, SIGALRM, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF};

const char *signal_name(int sig) {
    switch (sig) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        case SIGQUIT:
            return "SIGQUIT";
        case SIGUSR1:
            return "SIGUSR1";
        case SIGUSR2:
            return "SIGUSR2";
        case SIGALRM:
            return "SIGALRM";
        case SIGXFSZ:
            return "SIGXFSZ (file size limit)";
        case SIGXCPU:
            return "SIGXCPU (CPU time limit)";
        case SIGVTALRM:
            return "SIGVTALRM";
        case SIGPROF:
            return "SIGPROF";
        default:
            return "SIGPIPE";
    }
}

extern "C" void on_terminating_signal(int sig) {
    for (auto &slot : temp_names)
        if (const char *p = slot.load()) unlink(p);  // async-signal-safe
    // A closed pipe downstream (`peq ... - | head`) is no news to the user.
    if (sig != SIGPIPE) {
        say("\npeq: stopped by ");
        say(signal_name(sig));
        say(direct_outputs.load() > 0
                ? "; the output written in place (device, FIFO or stdout) is incomplete, files in "
                  "progress were discarded\n"
                : "; outputs in progress were discarded, existing files are unchanged\n");
    }
    _exit(128 + sig);
}

}  // namespace

void install_termination_handlers() {
    struct sigaction sa {};
    sa.sa_handler = on_terminating_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : handled) sigaddset(&sa.sa_mask, sig);
    for (int sig : handled) {
        // A signal the parent ignores stays ignored (nohup, `trap '' HUP`):
        // the user asked for the run to survive it.
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
}

int remember_temp_name(const std::string &path) {
    auto copy = std::make_unique<char[]>(path.size() + 1);
    std::memcpy(copy.get(), path.c_str(), path.size() + 1);
    const char *name = copy.get();
    {
        std::lock_guard<std::mutex> lock(names_mutex);
        kept_names().push_back(std::move(copy));
    }
    for (int i = 0; i < slot_count; ++i) {
        const char *expected = nullptr;
        if (temp_names[i].compare_exchange_strong(expected, name)) return i;
    }
    return -1;
}

void forget_temp_name(int ticket) {
    if (ticket >= 0 && ticket < slot_count) temp_names[ticket].store(nullptr);
}

void direct_output_opened() {
    ++direct_outputs;
}
void direct_output_closed() {
    --direct_outputs;
}

}  // namespace peq_tool
