// Two builds of the library in one process: each shared library is loaded
// on its own (RTLD_LOCAL, so neither resolves a symbol to the other), the
// same frames run through both builds' peq_ppp_frame in alternating batches,
// and the ratio of their frame times is printed per frame path. A change of
// machine load weighs on both alike, so ratios of a few percent can be told
// apart on a shared machine where single timings vary by ten.
//
//   peq_ab_compare OLD.so NEW.so [ROUNDS]
//
// Prints per frame path the median over ROUNDS (default 15) rounds of
// new time / old time (below 1: the new build is faster), with the lowest and
// highest round. PEQ_ISA applies to both builds.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_signal.hpp"
#include "peq/peq.h"

namespace {

using QueryMem = int32_t (*)(peq_ppp_desc *);
using Init = int32_t (*)(peq_ppp_desc *);
using Frame = int32_t (*)(peq_ppp_desc *, const peq_frame_params *, peq_frame_info *);

struct Build {
    QueryMem query_mem;
    Init init;
    Frame frame;
};

Build load(const char *path) {
    void *h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        std::fprintf(stderr, "peq_ab_compare: %s\n", dlerror());
        std::exit(2);
    }
    Build b{reinterpret_cast<QueryMem>(dlsym(h, "peq_query_ppp_mem")),
            reinterpret_cast<Init>(dlsym(h, "peq_ppp_init")),
            reinterpret_cast<Frame>(dlsym(h, "peq_ppp_frame"))};
    if (b.query_mem == nullptr || b.init == nullptr || b.frame == nullptr) {
        std::fprintf(stderr, "peq_ab_compare: %s lacks the entry points\n", path);
        std::exit(2);
    }
    return b;
}

// The frame benchmarks' settings: ten peaking bands an octave apart.
struct Setup {
    const char *name;
    int32_t channels, bits, planar, zero_phase;
};

const Setup kSetups[] = {
    {"realtime/16bit/interleaved/8x10", 8, 16, 0, 0},
    {"realtime/16bit/planar/8x10", 8, 16, 1, 0},
    {"realtime/32bit/interleaved/8x10", 8, 32, 0, 0},
    {"realtime/32bit/planar/8x10", 8, 32, 1, 0},
    {"realtime/16bit/interleaved/2x10", 2, 16, 0, 0},
    {"realtime/32bit/interleaved/2x10", 2, 32, 0, 0},
    {"realtime/16bit/interleaved/1x10", 1, 16, 0, 0},
    {"realtime/32bit/interleaved/1x10", 1, 32, 0, 0},
    {"zerophase/16bit/interleaved/8x10", 8, 16, 0, 1},
    {"zerophase/16bit/planar/8x10", 8, 16, 1, 1},
    {"zerophase/32bit/interleaved/8x10", 8, 32, 0, 1},
    {"zerophase/32bit/planar/8x10", 8, 32, 1, 1},
};

// One instance of one build with its frame, past the regeneration sweep.
class Runner {
  public:
    Runner(const Build &b, const Setup &s) : b_(b) {
        constexpr int32_t kFrame = 256;
        b_.query_mem(&desc_);
        block_.reset(new unsigned char[static_cast<size_t>(desc_.block_size)]);
        desc_.block_base = block_.get();
        b_.init(&desc_);
        const size_t total = static_cast<size_t>(kFrame) * static_cast<size_t>(s.channels);
        fill_bench_signal(in_, total, s.bits);
        out_.resize(total);
        static const int32_t fc[10] = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
        static const int32_t gain[10] = {30, -40, 50, -60, 30, -30, 60, -50, 40, -30};
        std::memset(&p_, 0, sizeof p_);
        p_.in_buf = in_.data();
        p_.out_buf = out_.data();
        p_.frame_len = kFrame;
        p_.bits_per_sample = s.bits;
        p_.planar = s.planar;
        p_.sample_rate = 48000;
        p_.channel_count = s.channels;
        p_.channel_mask = (1 << s.channels) - 1;
        p_.max_updates = 80;
        p_.band_count[0] = 10;
        for (int i = 0; i < 10; ++i)
            p_.bands[0][i] = peq_band{fc[i] * 10, gain[i], 14, PEQ_BAND_PEAK};
        p_.zero_phase = s.zero_phase;
        for (int f = 0; f < 64; ++f) run();
    }
    void run() { b_.frame(&desc_, &p_, &info_); }
    const std::vector<int32_t> &output() const { return out_; }

  private:
    Build b_;
    peq_ppp_desc desc_{};
    std::unique_ptr<unsigned char[]> block_;
    peq_frame_params p_;
    peq_frame_info info_;
    std::vector<int32_t> in_, out_;
};

double seconds_of(Runner &r, int frames) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) r.run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OLD.so NEW.so [ROUNDS]\n", argv[0]);
        return 2;
    }
    const Build old_build = load(argv[1]), new_build = load(argv[2]);
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 15;
    std::printf("%-36s %8s %8s %8s   (new / old frame time; below 1: new is faster)\n",
                "frame path", "median", "lowest", "highest");
    for (const Setup &s : kSetups) {
        Runner a(old_build, s), b(new_build, s);
        if (a.output() != b.output()) {
            std::fprintf(stderr, "peq_ab_compare: %s: the two builds give different output\n",
                         s.name);
            return 1;
        }
        // About 20 ms per batch.
        int frames = 16;
        while (seconds_of(a, frames) < 0.02) frames *= 2;
        std::vector<double> ratio;
        for (int r = 0; r < rounds; ++r) {
            // Each build first in every other round.
            double ta, tb;
            if (r % 2 == 0) {
                ta = seconds_of(a, frames);
                tb = seconds_of(b, frames);
            } else {
                tb = seconds_of(b, frames);
                ta = seconds_of(a, frames);
            }
            ratio.push_back(tb / ta);
        }
        std::sort(ratio.begin(), ratio.end());
        std::printf("%-36s %8.3f %8.3f %8.3f\n", s.name, ratio[ratio.size() / 2], ratio.front(),
                    ratio.back());
    }
    return 0;
}
