// The pair of instances and the drawing of frame records and sample buffers.
#include "frame_pair.hpp"

#include <cstddef>
#include <cstring>
#include <iterator>

namespace peq::fuzz {
namespace {

constexpr size_t kBlockSlack = 64;

// Every byte is v: the first is, and each equals the next (one memcmp, not
// a loop the coverage instrumentation would trace byte by byte).
bool all_bytes(const unsigned char *p, size_t n, unsigned char v) {
    return n == 0 || (p[0] == v && std::memcmp(p, p + 1, n - 1) == 0);
}

constexpr size_t kStorage = sizeof(peq_instance) + kBlockSlack;

// Two blocks' storage, on 64-byte boundaries, for the two hosts.
unsigned char *storage(int host) {
    static unsigned char *blocks[2];
    if (blocks[host] == nullptr) {
        void *p = nullptr;
        if (posix_memalign(&p, 64, kStorage) != 0) fail("out of memory");
        blocks[host] = static_cast<unsigned char *>(p);
    }
    return blocks[host];
}

// peq_ppp_init on a block at `offset`: refused untouched when misaligned.
bool init_at(Host &h, size_t offset) {
    peq_query_ppp_mem(&h.desc);
    require(static_cast<size_t>(h.desc.block_size) == sizeof(peq_instance),
            "the block size is not the instance's");
    std::memset(h.storage, 0xA5, kStorage);
    h.desc.block_base = h.storage + offset;
    // A block that is too small is refused whatever its alignment.
    peq_ppp_desc small = h.desc;
    small.block_size -= 4;
    require(peq_ppp_init(&small) == PEQ_ERR_BAD_MEM && all_bytes(h.storage, kStorage, 0xA5),
            "a block too small was not refused untouched");
    const peq_ppp_desc before = h.desc;
    const int32_t status = peq_ppp_init(&h.desc);
    if (offset % PEQ_BLOCK_ALIGN != 0) {
        require(status == PEQ_ERR_BAD_MEM, "a misaligned block was accepted");
        require(std::memcmp(&before, &h.desc, sizeof before) == 0,
                "a refused block changed the descriptor");
        require(all_bytes(h.storage, kStorage, 0xA5), "a refused block was written");
        return false;
    }
    require(status == PEQ_OK && h.desc.instance == h.desc.block_base,
            "an aligned block was refused");
    return true;
}

}  // namespace

Pair::Pair(size_t offset) {
    chosen.storage = storage(0);
    reference.storage = storage(1);
    offset %= 16;
    if (!init_at(chosen, offset) || !init_at(reference, offset)) {
        offset += PEQ_BLOCK_ALIGN - offset % PEQ_BLOCK_ALIGN;
        init_at(chosen, offset);
        init_at(reference, offset);
    }
}

void Pair::reinit() {
    require(peq_ppp_init(&chosen.desc) == PEQ_OK && peq_ppp_init(&reference.desc) == PEQ_OK,
            "peq_ppp_init refused a block it had accepted");
}

void Pair::expect_same(const char *after) const {
    const peq_instance &a = *chosen.inst(), &b = *reference.inst();
    // Everything up to the pointer words in_buf, out_buf and desc, then the
    // table address, the one pointer both share.
    constexpr size_t kShared = offsetof(peq_instance, ctrl) + offsetof(peq_ctrl, in_buf);
    if (std::memcmp(&a, &b, kShared) != 0 || a.ctrl.gain_table != b.ctrl.gain_table) {
        const auto *x = reinterpret_cast<const unsigned char *>(&a);
        const auto *y = reinterpret_cast<const unsigned char *>(&b);
        size_t at = 0;
        while (at < kShared && x[at] == y[at]) ++at;
        std::fprintf(stderr, "peq_fuzzer: instances differ at byte %zu after %s\n", at, after);
        fail("the chosen path's instance differs from the reference's");
    }
}

void FrameBuffers::attach(peq_frame_params &chosen, peq_frame_params &reference) {
    peq_frame_params *records[2] = {&chosen, &reference};
    for (int i = 0; i < 2; ++i) {
        records[i]->in_buf = in[i].data();
        records[i]->out_buf = output(i);
    }
}

bool FrameBuffers::same_outputs() const {
    return in[0].same(in[1]) && (in_place || out[0].same(out[1]));
}

void fill_buffers(Input &in, const peq_frame_params &p, bool in_place, FrameBuffers &b) {
    const size_t width = sample_bytes(p);
    const size_t count = static_cast<size_t>(p.frame_len) * static_cast<size_t>(p.channel_count);
    b.in_place = in_place;
    b.bytes = count * width;
    const uint8_t where = in.byte();
    const size_t offsets16[] = {0, 2, 4}, offsets32[] = {0, 4};
    const size_t in_offset = width == 2 ? offsets16[where % 3] : offsets32[where % 2];
    const size_t out_offset =
        width == 2 ? offsets16[(where >> 2) % 3] : offsets32[(where >> 2) % 2];
    for (int i = 0; i < 2; ++i) {
        b.in[i].reset(b.bytes, in_offset);
        b.out[i].reset(in_place ? 0 : b.bytes, out_offset);
    }
    if (!in_place) std::memset(b.out[0].data(), 0x3C, b.bytes);

    const uint8_t source = in.byte();
    Prng rng(in.word64());
    const int32_t constant = in.any();
    const int32_t extremes[] = {INT32_MIN, INT32_MAX, 0, -1, 1, INT32_MIN + 1};
    unsigned char *s = b.in[0].data();
    for (size_t k = 0; k < count; ++k) {
        int32_t v;
        switch (source % 5) {
            case 0: {  // from the input itself
                const uint32_t lo = in.byte(), hi = in.byte();
                v = static_cast<int32_t>(width == 2 ? (lo | hi << 8) << 16
                                                    : lo | hi << 8 | in.word() << 16);
                break;
            }
            case 1:
                v = rng.word();
                break;
            case 2:
                v = rng.word() >> 20;
                break;  // quiet: the sections' small-signal arithmetic
            case 3:
                v = extremes[rng.next() % 6];
                break;
            default:
                v = constant;
                break;
        }
        if (width == 2) {
            // 16-bit samples from the upper half, so every source spans the width.
            const int16_t x = static_cast<int16_t>(source % 5 == 2 ? v : v >> 16);
            std::memcpy(s + 2 * k, &x, 2);
        } else {
            std::memcpy(s + 4 * k, &v, 4);
        }
    }
    b.in[1].copy_from(b.in[0]);
    if (!in_place) b.out[1].copy_from(b.out[0]);
}

void draw_format(Input &in, peq_frame_params &p, bool raw) {
    const uint8_t shape = in.byte();
    p.bits_per_sample = (shape & 1) ? 32 : 16;
    if ((shape & 0x0e) == 0x0e) p.bits_per_sample = in.any();  // any other value: 32-bit samples
    p.planar = (shape & 0x10) ? (shape >> 5) + 1 : 0;
    p.channel_count = raw ? in.any() : in.range(1, PEQ_MAX_CHANNELS);
    if (raw) {
        p.frame_len = in.any();
        return;
    }
    // Mostly short frames; real-time frames up to several thousand samples
    // per channel, zero-phase ones up to the window's 1024; and the lengths
    // at the edges of the loops' steps.
    const bool zero_phase = p.zero_phase != 0;
    const int32_t edges[] = {0,  1,  2,  3,  4,  5,  7,  8,   9,   15,   16,
                             17, 31, 32, 33, 63, 64, 65, 255, 256, 1023, 1024};
    switch (in.byte() % 8) {
        case 0:
        case 1:
        case 2:
            p.frame_len = in.range(0, 64);
            break;
        case 3:
        case 4:
            p.frame_len = in.range(0, zero_phase ? 1024 : 1100);
            break;
        case 5:
            p.frame_len = zero_phase ? in.range(900, 1024) : in.range(1100, 6000);
            break;
        default:
            p.frame_len = edges[in.byte() % std::size(edges)];
            break;
    }
}

void draw_routing(Input &in, peq_frame_params &p) {
    p.channel_mask = in.chance(128) ? 0xFF : in.any();
    p.group_map = in.chance(64) ? 0 : in.any();
}

void draw_bands(Input &in, peq_frame_params &p, bool raw) {
    p.scene_select = raw ? in.any() : in.range(-1, PEQ_SCENE_COUNT + 2);
    p.max_updates = raw ? in.any() : in.range(-2, 12);
    for (int32_t &n : p.band_count) n = raw ? in.any() : in.range(0, PEQ_MAX_BANDS);
    const int bands = in.range(0, 16);
    for (int i = 0; i < bands; ++i) {
        peq_band &b = p.bands[in.byte() % PEQ_MAX_GROUPS][in.byte() % PEQ_MAX_BANDS];
        b.fc = raw ? in.any() : in.range(-10, 400000);
        b.gain = raw ? in.any() : in.range(-300, 300);
        b.q = raw ? in.any() : in.range(-1, 200);
        b.type = raw ? in.any() : in.range(PEQ_BAND_PEAK, PEQ_BAND_HIGH_SHELF);
    }
}

void draw_levels(Input &in, peq_frame_params &p, bool raw) {
    const int32_t rates[] = {8000, 44100, 48000, 96000, 192000, 0, 1};
    const uint8_t r = in.byte();
    p.sample_rate = raw ? in.any() : r < 200 ? rates[r % std::size(rates)] : in.range(1, 400000);
    p.master_gain = raw ? in.any() : in.range(-200, 50);
    for (int32_t &v : p.channel_volume) v = in.any();
    p.passthru_a = in.any();
    p.passthru_b = in.any();
}

}  // namespace peq::fuzz
