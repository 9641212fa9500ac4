// The plug-in inside alsa-lib, opened by this program through a peq PCM in
// front of the file plug-in over the null PCM: once the PCM is open and set
// up, playing through it (read-write and mmap access) allocates nothing and
// opens no file.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "call_counter.hpp"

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
            snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer) < 0 ||
            snd_pcm_hw_params(pcm, hw) < 0) {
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
    peq_calls::allocations = peq_calls::opens = 0;
    peq_calls::counting = true;
#endif
    play(p.pcm, GetParam(), data, 40);
#ifdef PEQ_COUNT_CALLS
    peq_calls::counting = false;
    EXPECT_EQ(peq_calls::allocations, 0);
    EXPECT_EQ(peq_calls::opens, 0);
#endif
    ASSERT_EQ(snd_pcm_drain(p.pcm), 0);
    std::remove((own + ".conf").c_str());
    std::remove((own + ".raw").c_str());
}

INSTANTIATE_TEST_SUITE_P(Access, Transfer,
                         ::testing::Values(SND_PCM_ACCESS_RW_INTERLEAVED,
                                           SND_PCM_ACCESS_MMAP_INTERLEAVED),
                         [](const auto &param_info) {
                             return param_info.param == SND_PCM_ACCESS_RW_INTERLEAVED
                                        ? std::string("ReadWrite")
                                        : std::string("Mmap");
                         });

}  // namespace
