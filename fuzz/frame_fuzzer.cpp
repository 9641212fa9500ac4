// Turns arbitrary bytes into a stream of frames for one instance and drives
// them through the entry points, as a careless or hostile host would: any
// record values at all, buffers of the size the record claims (or none), and
// re-initialisation at any point. The library must never crash, hang, read
// or write outside what it was given, or trip a sanitizer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "peq/peq.h"

namespace {

// Reads the input as a sequence of little-endian words; past the end, zeros.
class Bytes {
public:
    Bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    uint32_t word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i, ++pos_) w |= uint32_t{pos_ < size_ ? data_[pos_] : 0u} << (8 * i);
        return w;
    }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// Small ranges around each limit most of the time, raw words otherwise, so
// the fuzzer reaches both the stages and the entry point's checks.
int32_t pick(Bytes &in, bool raw, int32_t lo, int32_t hi) {
    const uint32_t w = in.word();
    if (raw) return static_cast<int32_t>(w);
    return lo + static_cast<int32_t>(w % static_cast<uint32_t>(hi - lo + 1));
}

constexpr int64_t kMaxSamples = 8 * 2048;  // buffers the harness provides

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Bytes in(data, size);
    peq_ppp_desc desc{};
    peq_query_ppp_mem(&desc);
    std::vector<uint64_t> block((static_cast<size_t>(desc.block_size) + 7) / 8);
    desc.block_base = block.data();
    if (peq_ppp_init(&desc) != PEQ_OK) __builtin_trap();

    std::vector<int32_t> in_buf, out_buf;
    for (int frame = 0; frame < 64 && !in.empty(); ++frame) {
        const uint8_t mode = in.byte();
        const bool raw = (mode & 0x80) != 0;
        if ((mode & 0x0f) == 0x0f) peq_ppp_init(&desc);  // a new stream

        peq_frame_params p;
        std::memset(&p, 0, sizeof p);
        p.frame_len = pick(in, raw, -2, 1100);
        p.bits_per_sample = (mode & 0x10) ? 32 : 16;
        if (mode & 0x40) p.bits_per_sample = pick(in, true, 0, 0);
        p.planar = mode & 0x20;
        p.passthru_a = pick(in, true, 0, 0);
        p.passthru_b = pick(in, true, 0, 0);
        p.sample_rate = pick(in, raw, -1, 200000);
        for (int32_t &v : p.channel_volume) v = pick(in, true, 0, 0);
        p.channel_count = pick(in, raw, -1, 9);
        p.channel_mask = pick(in, true, 0, 0);
        p.group_map = pick(in, true, 0, 0);
        p.scene_select = pick(in, raw, -1, 24);
        p.max_updates = pick(in, raw, -2, 12);
        for (int32_t &v : p.band_count) v = pick(in, raw, -1, 11);
        const int bands = pick(in, false, 0, 12);
        for (int i = 0; i < bands; ++i) {
            peq_band &b = p.bands[in.byte() % 8][in.byte() % 10];
            b.fc = pick(in, raw, -10, 400000);
            b.gain = pick(in, raw, -300, 300);
            b.q = pick(in, raw, -1, 200);
            b.type = pick(in, raw, -1, 3);
        }
        p.master_gain = pick(in, true, 0, 0);
        p.zero_phase = pick(in, raw, 0, 2);

        // Buffers as large as the record claims, or none at all.
        const int64_t samples = int64_t{p.frame_len} * p.channel_count;
        if (samples > 0 && samples <= kMaxSamples && !(mode & 0x08)) {
            in_buf.assign(static_cast<size_t>(samples), 0);
            for (int32_t &s : in_buf) s = pick(in, true, 0, 0);
            out_buf.assign(in_buf.size(), 0);
            p.in_buf = in_buf.data();
            p.out_buf = (mode & 0x04) ? in_buf.data() : out_buf.data();
        }

        peq_frame_info info;
        const int32_t status = peq_ppp_frame(&desc, &p, &info);
        if (status != PEQ_OK && status != PEQ_ERR_BAD_FRAME) __builtin_trap();
        if (status == PEQ_OK && info.info_tag != PEQ_INFO_TAG) __builtin_trap();
    }
    return 0;
}
