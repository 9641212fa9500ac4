// The plug-in inside alsa-lib, opened by this program through a peq PCM in
// front of the file plug-in over the null PCM: once the PCM is open and set
// up, playing through it (read-write and mmap access) allocates nothing and
// opens no file.
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Counts allocations and file opens while the PCM plays. Sanitizers bring
// their own allocator, so the count is kept in plain builds only.
#define PEQ_COUNT_CALLS 1
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
namespace {
bool counting = false;
int allocations = 0, opens = 0;
}  // namespace
extern "C" void *malloc(size_t n) {
    if (counting) ++allocations;
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t a, size_t b) {
    if (counting) ++allocations;
    return __libc_calloc(a, b);
}
extern "C" void *realloc(void *p, size_t n) {
    if (counting) ++allocations;
    return __libc_realloc(p, n);
}
// Every way in: the C library's names, and the 64-bit ones libstdc++ uses.
template <typename F>
F next_of(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
#define PEQ_COUNT_OPEN(name)                                                   \
    extern "C" int name(const char *path, int flags, ...) {                    \
        if (counting) ++opens;                                                 \
        va_list ap;                                                            \
        va_start(ap, flags);                                                   \
        const auto mode = static_cast<mode_t>(va_arg(ap, int));                \
        va_end(ap);                                                            \
        static const auto next = next_of<int (*)(const char *, int, ...)>(#name); \
        return next(path, flags, mode);                                        \
    }
#define PEQ_COUNT_FOPEN(name)                                                  \
    extern "C" FILE *name(const char *path, const char *how) {                 \
        if (counting) ++opens;                                                 \
        static const auto next = next_of<FILE *(*)(const char *, const char *)>(#name); \
        return next(path, how);                                                \
    }
PEQ_COUNT_OPEN(open)
PEQ_COUNT_OPEN(open64)
PEQ_COUNT_FOPEN(fopen)
PEQ_COUNT_FOPEN(fopen64)
extern "C" int openat(int dir, const char *path, int flags, ...) {
    if (counting) ++opens;
    va_list ap;
    va_start(ap, flags);
    const auto mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
    static const auto next = next_of<int (*)(int, const char *, int, ...)>("openat");
    return next(dir, path, flags, mode);
}
#endif

namespace {

constexpr unsigned kRate = 48000, kChannels = 2;
constexpr snd_pcm_uframes_t kPeriod = 300, kBuffer = 1200;

// The configuration, once per process: ctest runs every test in its own,
// and runs them at once, so each process has files of its own.
std::string configure() {
    const std::string dir = PEQ_ALSA_TEST_WORK;
    const std::string own = dir + "/transfer-" + std::to_string(getpid());
    const std::string conf = own + ".conf";
    std::ofstream out(conf);
    out << "pcm_type.peq { lib \"" PEQ_ALSA_PLUGIN "\" }\n"
        << "pcm.tap { type file slave.pcm \"null\" file \"" << own << ".raw\" format \"raw\" }\n"
        << "pcm.eq { type peq slave.pcm \"tap\" scene 5 frame 128 }\n";
    out.close();
    setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + conf).c_str(), 1);
    return own;
}

struct Pcm {
    snd_pcm_t *pcm = nullptr;
    explicit Pcm(const char *name, snd_pcm_access_t access) {
        if (snd_pcm_open(&pcm, name, SND_PCM_STREAM_PLAYBACK, 0) < 0) {
            pcm = nullptr;
            return;
        }
        snd_pcm_hw_params_t *hw;
        snd_pcm_hw_params_alloca(&hw);
        snd_pcm_hw_params_any(pcm, hw);
        snd_pcm_uframes_t period = kPeriod, buffer = kBuffer;
        unsigned rate = kRate;
        if (snd_pcm_hw_params_set_access(pcm, hw, access) < 0 ||
            snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE) < 0 ||
            snd_pcm_hw_params_set_channels(pcm, hw, kChannels) < 0 ||
            snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr) < 0 ||
            snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr) < 0 ||
            snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer) < 0 || snd_pcm_hw_params(pcm, hw) < 0) {
            snd_pcm_close(pcm);
            pcm = nullptr;
        }
    }
    ~Pcm() {
        if (pcm) snd_pcm_close(pcm);
    }
};

std::vector<int16_t> tone(snd_pcm_uframes_t frames) {
    std::vector<int16_t> v(frames * kChannels);
    uint32_t seed = 5;
    for (auto &s : v) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<int16_t>(static_cast<int32_t>(seed >> 16) / 4);
    }
    return v;
}

// Writes `periods` periods of `data`, interleaved or through mmap.
void play(snd_pcm_t *pcm, snd_pcm_access_t access, const std::vector<int16_t> &data, int periods) {
    for (int i = 0; i < periods; ++i) {
        const snd_pcm_sframes_t n = access == SND_PCM_ACCESS_MMAP_INTERLEAVED
                                        ? snd_pcm_mmap_writei(pcm, data.data(), kPeriod)
                                        : snd_pcm_writei(pcm, data.data(), kPeriod);
        ASSERT_EQ(n, static_cast<snd_pcm_sframes_t>(kPeriod)) << snd_strerror(static_cast<int>(n));
    }
}

class Transfer : public ::testing::TestWithParam<snd_pcm_access_t> {};

TEST_P(Transfer, PlaysWithoutAllocatingOrOpeningFiles) {
    const std::string own = configure();
    Pcm p("eq", GetParam());
    ASSERT_NE(p.pcm, nullptr) << "the peq PCM did not open and set up";
    const auto data = tone(kPeriod);
    play(p.pcm, GetParam(), data, 2);  // the stream under way
#ifdef PEQ_COUNT_CALLS
    allocations = opens = 0;
    counting = true;
#endif
    play(p.pcm, GetParam(), data, 40);
#ifdef PEQ_COUNT_CALLS
    counting = false;
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(opens, 0);
#endif
    ASSERT_EQ(snd_pcm_drain(p.pcm), 0);
    std::remove((own + ".conf").c_str());
    std::remove((own + ".raw").c_str());
}

INSTANTIATE_TEST_SUITE_P(Access, Transfer,
                         ::testing::Values(SND_PCM_ACCESS_RW_INTERLEAVED, SND_PCM_ACCESS_MMAP_INTERLEAVED),
                         [](const auto &param_info) {
                             return param_info.param == SND_PCM_ACCESS_RW_INTERLEAVED ? std::string("ReadWrite")
                                                                                : std::string("Mmap");
                         });

}  // namespace
