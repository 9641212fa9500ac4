// Runs band designs and whole frames between calls of peq_icount_mark, so
// that the qemu plugin (mark=peq_icount_mark, no sym= filter) reports what
// each design or frame costs with everything it calls (scripts/bench-arm.sh).
//
//   peq_design_driver designs GOLDEN_FILE RATE
//     every band record of the golden file at RATE, one design between two
//     marks; prints "band FC GAIN Q TYPE" per design, in mark order, and
//     fails when a design's words differ from the file's
//   peq_design_driver frames MAX_UPDATES FRAMES
//     FRAMES frames of 8 interleaved 16-bit channels x 256 samples at 48 kHz
//     after peq_ppp_init, each channel with its own group of 10 custom bands,
//     one frame between two marks; the first frame designs every band at
//     intake and starts the sweep
//   peq_design_driver scene BITS LAYOUT FRAMES
//     scene 5 (ten bands, one group for every channel) on 8 channels x 256
//     samples at 48 kHz, BITS 16 or 32, LAYOUT interleaved or planar, from
//     in_buf to a separate out_buf: the frames that run its sweep, then
//     FRAMES more; no marks. The difference between two runs with different
//     FRAMES is what those frames cost after the sweep, start-up and
//     priming excluded.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "peq/peq.h"
#include "peq_test_support.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

// The plugin records its count on each entry: a leaf without branches.
extern "C" __attribute__((noinline, used)) void peq_icount_mark() {
    asm volatile("");
}

namespace {

struct Record {
    peq_band band;
    int32_t words[6];
};

int designs(const char *path, int32_t rate) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 2;
    }
    std::vector<Record> records;
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        std::string kind;
        int64_t v[11];
        s >> kind;
        if (kind != "band") continue;
        int n = 0;
        while (n < 11 && s >> v[n]) ++n;
        if (n != 11 || v[0] != rate) continue;
        Record r{{static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
                  static_cast<int32_t>(v[3]), static_cast<int32_t>(v[4])},
                 {}};
        for (int k = 0; k < 6; ++k) r.words[k] = static_cast<int32_t>(v[5 + k]);
        records.push_back(r);
    }
    if (records.empty()) {
        std::fprintf(stderr, "no band records at %d Hz in %s\n", rate, path);
        return 2;
    }
    std::vector<peq_coef> out(records.size());
    // Two marks first: the cost of an empty interval, which the script subtracts.
    peq_icount_mark();
    peq_icount_mark();
    for (size_t i = 0; i < records.size(); ++i) {
        generate_coef(rate, &records[i].band, &out[i]);
        peq_icount_mark();
    }
    int wrong = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const peq_band &b = records[i].band;
        const peq_coef &c = out[i];
        const int32_t got[6] = {c.neg_a1, c.b0, c.b2, c.scale, c.neg_a2, c.b1};
        if (std::memcmp(got, records[i].words, sizeof got) != 0) {
            std::fprintf(stderr, "band %d %d %d %d: words differ from the golden file\n", b.fc,
                         b.gain, b.q, b.type);
            ++wrong;
        }
        std::printf("band %d %d %d %d\n", b.fc, b.gain, b.q, b.type);
    }
    return wrong == 0 ? 0 : 1;
}

// One instance in memory of its own, initialised.
struct Instance {
    peq_ppp_desc desc{};
    std::vector<uint64_t> block;
    bool ready = false;
    Instance() {
        peq_query_ppp_mem(&desc);
        block.resize((static_cast<size_t>(desc.block_size) + 7) / 8);
        desc.block_base = block.data();
        ready = peq_ppp_init(&desc) == PEQ_OK;
    }
};

int frames(int32_t max_updates, int count) {
    constexpr int32_t kChannels = 8, kLen = 256;
    Instance instance;
    if (!instance.ready) return 2;
    peq_ppp_desc &desc = instance.desc;

    std::vector<int16_t> samples(kChannels * kLen);
    uint32_t r = 12345;
    for (int16_t &s : samples) {
        r = r * 1664525u + 1013904223u;
        s = static_cast<int16_t>(r >> 18);  // a quarter of full scale
    }
    peq_frame_params p = peq::test::make_params(samples.data(), samples.data(), kLen, kChannels);
    p.max_updates = max_updates;
    for (int32_t c = 0; c < kChannels; ++c) {
        p.group_map |= c << (3 * c);
        p.band_count[c] = PEQ_MAX_BANDS;
        // Bands 20 Hz to 20 kHz, gains from -12 to +12 dB, Q from 0.5 to 8,
        // the three types in turn: every band distinct.
        for (int32_t b = 0; b < PEQ_MAX_BANDS; ++b) {
            const int32_t k = c * PEQ_MAX_BANDS + b;
            p.bands[c][b] = {200 + k * 2521, ((k * 37) % 241) - 120, 5 + (k * 13) % 76, k % 3};
        }
    }
    peq_frame_info info{};
    peq_icount_mark();
    peq_icount_mark();
    for (int i = 0; i < count; ++i) {
        if (peq_ppp_frame(&desc, &p, &info) != PEQ_OK) return 1;
        peq_icount_mark();
    }
    return 0;
}

template <typename Sample>
int scene_frames(int32_t bits, int32_t planar, int count) {
    constexpr int32_t kChannels = 8, kLen = 256;
    Instance instance;
    if (!instance.ready) return 2;
    peq_ppp_desc &desc = instance.desc;

    std::vector<Sample> in(kChannels * kLen), out(in.size());
    uint32_t r = 12345;
    for (Sample &s : in) {
        r = r * 1664525u + 1013904223u;
        // A quarter of full scale.
        s = static_cast<Sample>(sizeof(Sample) == 2 ? static_cast<int32_t>(r) >> 18
                                                    : static_cast<int32_t>(r) >> 2);
    }
    peq_frame_params p = peq::test::make_params(in.data(), out.data(), kLen, kChannels, bits);
    p.planar = planar;
    p.scene_select = 5;
    p.master_gain = -100;
    peq_frame_info info{};
    // Ten bands, four designs per frame: three frames sweep, one more to settle.
    for (int i = 0; i < 4 + count; ++i)
        if (peq_ppp_frame(&desc, &p, &info) != PEQ_OK) return 1;
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "designs") == 0)
        return designs(argv[2], std::atoi(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "frames") == 0)
        return frames(std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc == 5 && std::strcmp(argv[1], "scene") == 0) {
        const int32_t bits = std::atoi(argv[2]);
        const bool planar = std::strcmp(argv[3], "planar") == 0;
        if ((bits != 16 && bits != 32) || (!planar && std::strcmp(argv[3], "interleaved") != 0))
            return 2;
        return bits == 16 ? scene_frames<int16_t>(bits, planar, std::atoi(argv[4]))
                          : scene_frames<int32_t>(bits, planar, std::atoi(argv[4]));
    }
    std::fprintf(stderr,
                 "usage: %s designs GOLDEN_FILE RATE | frames MAX_UPDATES FRAMES"
                 " | scene BITS interleaved|planar FRAMES\n",
                 argv[0]);
    return 2;
}
