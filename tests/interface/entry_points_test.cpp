// Entry points: the memory request, instance set-up, the frame call's checks
// and the version text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "peq_test_support.hpp"

namespace {

using peq::test::Instance;

TEST(QueryMem, NullDescriptorIsRejected) {
    EXPECT_EQ(peq_query_ppp_mem(nullptr), 51);
}

TEST(QueryMem, ReportsTheBlockAndResetsOnlyTheBase) {
    int dummy = 0;
    peq_ppp_desc d{};
    d.block_reserved = 77;
    d.block_base = &dummy;
    d.instance = &dummy;
    ASSERT_EQ(peq_query_ppp_mem(&d), 0);
    EXPECT_EQ(d.block_count, 1);
    EXPECT_EQ(d.block_size, static_cast<int32_t>(sizeof(peq_instance)));
    EXPECT_EQ(d.block_kind, 1);
    EXPECT_EQ(d.block_flags, 0);
    EXPECT_EQ(d.block_reserved, 77);
    EXPECT_EQ(d.block_base, nullptr);
    EXPECT_EQ(d.instance, &dummy);
    EXPECT_EQ(d.block_size, sizeof(void *) == 4 ? 142424 : 142440);
}

TEST(Init, RejectsMissingDescriptorOrBlockWithoutWriting) {
    EXPECT_EQ(peq_ppp_init(nullptr), 51);
    peq_ppp_desc d{};
    peq_query_ppp_mem(&d);
    int marker = 0;
    d.instance = &marker;
    const peq_ppp_desc before = d;
    EXPECT_EQ(peq_ppp_init(&d), 51);
    EXPECT_EQ(std::memcmp(&before, &d, sizeof d), 0);
}

// The block is cleared word by word up to block_size / 4 words; bytes past
// the last whole word keep what they held.
TEST(Init, ClearsExactlyTheWholeWordsOfTheBlock) {
    const size_t size = sizeof(peq_instance);
    for (const size_t extra : {size_t{0}, size_t{3}, size_t{4}}) {
        std::vector<unsigned char> mem(size + 16, 0xA5);
        peq_ppp_desc d{};
        peq_query_ppp_mem(&d);
        d.block_size = static_cast<int32_t>(size + extra);
        d.block_base = mem.data();
        ASSERT_EQ(peq_ppp_init(&d), 0);
        EXPECT_EQ(d.instance, mem.data());
        auto *inst = static_cast<peq_instance *>(d.instance);
        EXPECT_EQ(inst->ctrl.desc, &d);
        inst->ctrl.desc = nullptr;  // the only word that is not zero
        const size_t cleared = (size + extra) / 4 * 4;
        size_t nonzero = 0;
        for (size_t i = 0; i < cleared; ++i) nonzero += mem[i] != 0;
        EXPECT_EQ(nonzero, 0u) << "extra " << extra;
        for (size_t i = cleared; i < mem.size(); ++i) EXPECT_EQ(mem[i], 0xA5) << i;
    }
}

TEST(Frame, MissingDescriptorOrParametersChangeNothing) {
    Instance inst;
    std::vector<int16_t> in(64, 1000), out(64, 7);
    peq_frame_params p = peq::test::make_params(in.data(), out.data(), 32, 2);
    peq_frame_info info;
    std::memset(&info, 0x5A, sizeof info);
    const std::vector<unsigned char> block_before(inst.block.get(),
                                                  inst.block.get() + inst.desc.block_size);
    EXPECT_EQ(peq_ppp_frame(nullptr, &p, &info), 52);
    EXPECT_EQ(peq_ppp_frame(&inst.desc, nullptr, &info), 52);
    for (int16_t s : out) EXPECT_EQ(s, 7);
    const auto *raw = reinterpret_cast<const unsigned char *>(&info);
    for (size_t i = 0; i < sizeof info; ++i) ASSERT_EQ(raw[i], 0x5A);
    EXPECT_EQ(std::memcmp(block_before.data(), inst.block.get(), block_before.size()), 0);
}

// A frame outside the capacities is rejected before any stage runs: the
// output buffer, the instance and the report stay as they were.
struct BadFrame {
    const char *what;
    void (*spoil)(peq_frame_params &p);
};

const BadFrame kBadFrames[] = {
    {"no input buffer", [](peq_frame_params &p) { p.in_buf = nullptr; }},
    {"no output buffer", [](peq_frame_params &p) { p.out_buf = nullptr; }},
    {"no channels", [](peq_frame_params &p) { p.channel_count = 0; }},
    {"negative channels", [](peq_frame_params &p) { p.channel_count = -3; }},
    {"nine channels", [](peq_frame_params &p) { p.channel_count = 9; }},
    {"negative frame length", [](peq_frame_params &p) { p.frame_len = -4; }},
    {"eleven bands", [](peq_frame_params &p) { p.band_count[0] = 11; }},
    {"eleven bands in an untaken group", [](peq_frame_params &p) { p.band_count[7] = 11; }},
    {"unknown band type", [](peq_frame_params &p) { p.bands[0][1].type = 3; }},
    {"negative band type", [](peq_frame_params &p) { p.bands[1][0].type = -1; }},
    {"custom frame by a negative scene",
     [](peq_frame_params &p) { p.scene_select = -5, p.band_count[2] = 12; }},
    {"zero-phase frame longer than the window",
     [](peq_frame_params &p) { p.zero_phase = 2, p.frame_len = 1026; }},
};

TEST(Frame, RejectsFramesOutsideTheLimitsAndChangesNothing) {
    for (const BadFrame &bad : kBadFrames) {
        Instance inst;
        std::vector<int16_t> in(2 * 1026, 1000), out(2 * 1026, 7);
        peq_frame_params p = peq::test::make_params(in.data(), out.data(), 16, 2);
        p.band_count[0] = 2;
        p.band_count[1] = 1;
        p.bands[0][0] = {10000, 30, 7, 0};
        p.bands[0][1] = {20000, 30, 7, 1};
        p.bands[1][0] = {30000, 30, 7, 2};
        bad.spoil(p);
        peq_frame_info info;
        std::memset(&info, 0x5A, sizeof info);
        const std::vector<unsigned char> before(inst.block.get(),
                                                inst.block.get() + inst.desc.block_size);
        EXPECT_EQ(peq_ppp_frame(&inst.desc, &p, &info), 52) << bad.what;
        EXPECT_EQ(std::memcmp(before.data(), inst.block.get(), before.size()), 0) << bad.what;
        for (int16_t s : out) ASSERT_EQ(s, 7) << bad.what;
        EXPECT_EQ(info.info_tag, 0x5A5A5A5A) << bad.what;
    }
}

TEST(Frame, RejectsMissingReportOrInstance) {
    Instance inst;
    std::vector<int16_t> buf(32, 0);
    peq_frame_params p = peq::test::make_params(buf.data(), buf.data(), 16, 2);
    EXPECT_EQ(peq_ppp_frame(&inst.desc, &p, nullptr), 52);
    EXPECT_EQ(inst.ctrl().init_marker, 0);
    peq_ppp_desc no_instance = inst.desc;
    no_instance.instance = nullptr;
    peq_frame_info info;
    EXPECT_EQ(peq_ppp_frame(&no_instance, &p, &info), 52);
}

// Values the stages handle in a defined way are not limits: they pass.
TEST(Frame, AcceptsEverythingWithinTheLimits) {
    const BadFrame kGood[] = {
        {"empty frame without buffers",
         [](peq_frame_params &p) { p.frame_len = 0, p.in_buf = p.out_buf = nullptr; }},
        {"empty zero-phase frame without buffers",
         [](peq_frame_params &p) {
             p.frame_len = 0, p.zero_phase = 1, p.in_buf = p.out_buf = nullptr;
         }},
        {"scene frame ignores custom bands",
         [](peq_frame_params &p) { p.scene_select = 22, p.band_count[0] = 99; }},
        {"bands past the taken groups are not read",
         [](peq_frame_params &p) { p.band_count[0] = 0, p.bands[0][0].type = 9; }},
        {"zero-phase at the longest frame", [](peq_frame_params &p) { p.zero_phase = 1; }},
        {"sampling rate 0", [](peq_frame_params &p) { p.sample_rate = 0; }},
        {"odd frame length", [](peq_frame_params &p) { p.frame_len = 7; }},
        {"eight channels", [](peq_frame_params &p) { p.channel_count = 8; }},
    };
    for (const BadFrame &good : kGood) {
        Instance inst;
        std::vector<int16_t> in(8 * 1024, 100), out(8 * 1024, 0);
        peq_frame_params p = peq::test::make_params(in.data(), out.data(), 1024, 2);
        p.band_count[0] = 1;
        p.bands[0][0] = {10000, 30, 7, 0};
        good.spoil(p);
        peq_frame_info info;
        EXPECT_EQ(peq_ppp_frame(&inst.desc, &p, &info), 0) << good.what;
    }
}

TEST(Init, RejectsABlockSmallerThanTheInstanceWithoutWriting) {
    std::vector<unsigned char> mem(sizeof(peq_instance), 0xA5);
    for (const int32_t size : {-4, 0, 3, 4, static_cast<int32_t>(sizeof(peq_instance)) - 4}) {
        peq_ppp_desc d{};
        peq_query_ppp_mem(&d);
        d.block_size = size;
        d.block_base = mem.data();
        EXPECT_EQ(peq_ppp_init(&d), 51) << size;
        EXPECT_EQ(d.instance, nullptr);
        for (unsigned char byte : mem) ASSERT_EQ(byte, 0xA5);
    }
}

// The block must be aligned for pointers, and at least for 32-bit words: 8
// bytes on 64-bit targets, 4 on 32-bit ones. A misaligned block is refused
// with nothing written, neither in the block nor in the descriptor; an
// aligned one at the same offsets from a 64-byte boundary runs frames.
TEST(Init, RefusesAMisalignedBlockWithoutWriting) {
    const bool wide = sizeof(void *) == 8;
    struct Case {
        size_t offset;
        bool aligned;
    };
    const Case cases[] = {{1, false}, {2, false}, {3, false},  {4, !wide},
                          {6, false}, {8, true},  {12, !wide}, {16, true}};
    const size_t size = sizeof(peq_instance);
    for (const Case k : cases) {
        SCOPED_TRACE(k.offset);
        std::unique_ptr<unsigned char, decltype(&std::free)> mem(
            static_cast<unsigned char *>(std::aligned_alloc(64, (size + 64 + 63) / 64 * 64)),
            &std::free);
        ASSERT_NE(mem, nullptr);
        std::memset(mem.get(), 0xA5, size + 64);
        peq_ppp_desc d{};
        peq_query_ppp_mem(&d);
        d.block_base = mem.get() + k.offset;
        const peq_ppp_desc before = d;
        if (!k.aligned) {
            EXPECT_EQ(peq_ppp_init(&d), 51);
            EXPECT_EQ(std::memcmp(&before, &d, sizeof d), 0);
            for (size_t i = 0; i < size + 64; ++i) ASSERT_EQ(mem.get()[i], 0xA5) << i;
            continue;
        }
        ASSERT_EQ(peq_ppp_init(&d), 0);
        EXPECT_EQ(d.instance, mem.get() + k.offset);
        // Both filter paths and both widths on the instance at that offset.
        for (const int32_t zero_phase : {0, 1}) {
            std::vector<int32_t> in(2 * 64, 1 << 20), out(in.size());
            peq_frame_params p = peq::test::make_params(in.data(), out.data(), 64, 2, 32);
            p.scene_select = 5;
            p.zero_phase = zero_phase;
            peq_frame_info info;
            for (int f = 0; f < 8; ++f) ASSERT_EQ(peq_ppp_frame(&d, &p, &info), 0);
        }
    }
}

TEST(Version, IsTheFixedTextOnEveryCall) {
    const char *v = PEQPPPVersionInfo();
    EXPECT_EQ(std::string(v), "PEQPPP_ARM11_01.08.01  build on Jul  7 2016 16:09:46");
    EXPECT_EQ(std::strlen(v), 52u);
    EXPECT_EQ(PEQPPPVersionInfo(), v);
}

TEST(Init, ClearsEveryRegionAndControlWordButDesc) {
    Instance inst;  // the block was filled with 0xA5 before peq_ppp_init
    peq_instance *p = inst.get();
    EXPECT_EQ(p->ctrl.desc, &inst.desc);
    p->ctrl.desc = nullptr;
    const auto *raw = reinterpret_cast<const unsigned char *>(p);
    size_t nonzero = 0;
    for (size_t i = 0; i < sizeof(peq_instance); ++i) nonzero += raw[i] != 0;
    EXPECT_EQ(nonzero, 0u);
}

}  // namespace
