// What the tool's tests share: a scratch folder per test, the installed tool
// run through the shell, audio files through libsndfile, and the state of a
// running tool read from /proc.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tool_test {

namespace fs = std::filesystem;

struct ToolRun {
    int status;  // exit status, or 128 + the signal that ended the shell's command
    std::string out, err;
};

inline std::string slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A fresh folder per test, so tests may run in parallel.
inline fs::path scratch() {
    const auto *info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char &c : name)
        if (c == '/') c = '_';
    const fs::path dir = fs::path(PEQ_SCRATCH) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A shell command line in `dir`; stdout and stderr are captured in files
// beside it unless the command redirects them itself.
inline ToolRun shell(const std::string &command, const fs::path &dir) {
    const std::string cmd = "cd '" + dir.string() + "' && (" + command + ") >.stdout 2>.stderr";
    const int rc = std::system(cmd.c_str());
    const int status = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
    ToolRun r{status, slurp(dir / ".stdout"), slurp(dir / ".stderr")};
    fs::remove(dir / ".stdout");
    fs::remove(dir / ".stderr");
    return r;
}

inline const std::string tool = std::string("'") + PEQ_TOOL + "'";
inline const std::string sox = std::string("'") + PEQ_SOX + "'";

// shell_setup runs first in the tool's shell, e.g. to set a limit.
inline ToolRun peq(const std::string &args, const fs::path &dir,
                   const std::string &shell_setup = "") {
    return shell(shell_setup + " " + tool + " " + args, dir);
}

#ifdef PEQ_FIXTURES
inline std::string fixture(const std::string &name) {
    return std::string("'") + PEQ_FIXTURES + "/" + name + "'";
}
#endif

// Names in a folder, hidden ones included, without the capture files.
inline std::set<std::string> listing(const fs::path &dir) {
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    names.erase(".stdout");
    names.erase(".stderr");
    return names;
}

// Audio as libsndfile's int interface carries it: interleaved, left-justified.
struct Audio {
    int channels = 2, rate = 48000, format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    std::vector<int32_t> samples;
    int64_t frames() const { return static_cast<int64_t>(samples.size()) / channels; }
};

inline void write_audio(const fs::path &p, const Audio &a) {
    SF_INFO info{};
    info.channels = a.channels;
    info.samplerate = a.rate;
    info.format = a.format;
    SNDFILE *f = sf_open(p.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << p << ": " << sf_strerror(nullptr);
    sf_writef_int(f, a.samples.data(), a.frames());
    sf_close(f);
}

inline Audio read_audio(const fs::path &p) {
    Audio a;
    SF_INFO info{};
    SNDFILE *f = sf_open(p.c_str(), SFM_READ, &info);
    if (!f) {
        ADD_FAILURE() << p << ": " << sf_strerror(nullptr);
        return a;
    }
    a.channels = info.channels;
    a.rate = info.samplerate;
    a.format = info.format;
    // Chunk by chunk: a stream or a cut Ogg file has no length.
    std::vector<int32_t> buf(4096 * static_cast<size_t>(info.channels));
    for (sf_count_t n; (n = sf_readf_int(f, buf.data(), 4096)) > 0;)
        a.samples.insert(a.samples.end(), buf.begin(), buf.begin() + n * info.channels);
    sf_close(f);
    return a;
}

// Doubles at their level (+-1.0 full scale), as libsndfile reads them.
inline std::vector<double> read_doubles(const fs::path &p, int *channels = nullptr) {
    SF_INFO info{};
    SNDFILE *f = sf_open(p.c_str(), SFM_READ, &info);
    if (!f) {
        ADD_FAILURE() << p << ": " << sf_strerror(nullptr);
        return {};
    }
    if (channels) *channels = info.channels;
    std::vector<double> v;
    std::vector<double> buf(4096 * static_cast<size_t>(info.channels));
    for (sf_count_t n; (n = sf_readf_double(f, buf.data(), 4096)) > 0;)
        v.insert(v.end(), buf.begin(), buf.begin() + n * info.channels);
    sf_close(f);
    return v;
}

// Deterministic noise about -10 dBFS, different on every channel, in the
// file's width.
inline Audio noise_audio(int channels, int64_t frames, int format, int rate = 48000) {
    Audio a;
    a.channels = channels;
    a.rate = rate;
    a.format = format;
    const int bits = (format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16   ? 16
                     : (format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_24 ? 24
                                                                        : 32;
    uint32_t seed = 987654321u;
    for (int64_t i = 0; i < frames * channels; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int64_t v = static_cast<int64_t>(static_cast<int32_t>(seed)) / 3;
        a.samples.push_back(static_cast<int32_t>(v & ~((int64_t{1} << (32 - bits)) - 1)));
    }
    return a;
}

// The tool's process started directly (no shell), its output thrown away:
// for signals. Returns the pid.
inline pid_t start_tool(const fs::path &dir, const std::vector<std::string> &args) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv{const_cast<char *>("peq")};
        for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        if (chdir(dir.c_str()) != 0) _exit(127);
        std::freopen("/dev/null", "w", stdout);
        std::freopen((dir / ".tool-stderr").c_str(), "w", stderr);
        execv(PEQ_TOOL, argv.data());
        _exit(127);
    }
    return pid;
}

// Bit `sig` of a /proc status mask ("SigCgt", "SigBlk").
inline bool signal_in_mask(pid_t pid, const std::string &mask, int sig) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(mask + ":", 0) == 0)
            return (std::stoull(line.substr(mask.size() + 1), nullptr, 16) >> (sig - 1)) & 1;
    return false;
}

// Whether the process has a file open whose link target contains `part`
// (an unnamed temporary file shows as "/dir/#123 (deleted)").
inline bool has_open_file(pid_t pid, const std::string &part) {
    std::error_code ec;
    for (const auto &e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const auto target = fs::read_symlink(e.path(), ec);
        if (!ec && target.string().find(part) != std::string::npos) return true;
    }
    return false;
}

// Waits until `ready` holds for the running tool; false if it ended first.
template <typename Ready>
bool wait_until(pid_t pid, Ready ready) {
    for (int i = 0; i < 20000; ++i) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) return false;
        if (ready()) return true;
        usleep(500);
    }
    return false;
}

inline int wait_status(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace tool_test
