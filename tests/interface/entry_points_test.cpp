// Entry points: the memory request, instance set-up, the frame call's checks
// and the version text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "peq_test_support.hpp"

namespace {

using peq::test::Instance;

TEST(QueryMem, NullDescriptorIsRejected) { EXPECT_EQ(peq_query_ppp_mem(nullptr), 51); }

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
