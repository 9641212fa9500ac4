// The exported internal operations (and the stages with vector forms)
// called one at a time, on a pair of instances brought into any state their
// contract allows: control words within the capacities, any coefficient
// words and histories (saturating, wrapping and extreme ones that designed
// bands never produce), any samples in the zero-phase buffers, a window
// built by hanning_window_generate. Each operation runs on both instances,
// a stage with faster forms on the chosen path beside its C reference; the
// pair must stay identical. Operations with a plain rule of their own
// (overlap-add, compfilpara, the window) are checked against it as well.
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "frame_pair.hpp"
#include "fuzz_parts.hpp"
#include "golden.hpp"
#include "interface/frame_driver.hpp"
#include "interface/frame_limits.hpp"
#include "signal/reference_paths.hpp"

namespace peq::fuzz {
namespace {

using interface::ReferencePaths;

// The control words a signal stage reads, set within its contract on both
// instances, with sample buffers of exactly the frame's size.
void set_stage(Input &in, Pair &pair, FrameBuffers &buffers, bool zero_phase) {
    peq_frame_params p;
    std::memset(&p, 0, sizeof p);
    p.zero_phase = zero_phase ? 1 : 0;
    draw_format(in, p, false);
    draw_routing(in, p);
    const int32_t master_gain_db = in.range(-200, -50);
    int32_t counts[PEQ_MAX_GROUPS];
    for (int32_t &n : counts) n = in.range(0, PEQ_MAX_BANDS);
    const int64_t samples = int64_t{p.frame_len} * p.channel_count;
    fill_buffers(in, p, in.chance(64), buffers);
    for (int i = 0; i < 2; ++i) {
        peq_ctrl &c = (i == 0 ? pair.chosen : pair.reference).inst()->ctrl;
        c.frame_len = p.frame_len;
        c.channel_count = p.channel_count;
        c.bits_per_sample = p.bits_per_sample;
        c.planar = p.planar;
        c.channel_mask = p.channel_mask;
        c.group_map = p.group_map;
        c.master_gain_db = master_gain_db;
        std::memcpy(c.band_count, counts, sizeof counts);
        c.in_buf = samples > 0 ? buffers.in[i].data() : nullptr;
        c.out_buf = samples > 0 ? buffers.output(i) : nullptr;
    }
}

// Coefficient records, histories or zero-phase samples: any words and the
// extremes; or the records the designs and the kernels write, with one word
// of one of them moved (its lowest bit flipped, or an extreme), so that the
// vector paths' special forms (half outputs need words that fit doubled and
// even histories) meet records just past their conditions.
void scramble(Input &in, Pair &pair) {
    const uint8_t what = in.byte();
    const bool as_written = (what & 0x10) != 0, every = (what & 0x20) != 0;
    Prng rng(in.word64());
    const int32_t extremes[] = {
        INT32_MIN, INT32_MAX,     0,       -1,         1 << 29,       -(1 << 29),
        1 << 26,   (1 << 30) - 1, 1 << 30, -(1 << 30), -(1 << 30) - 1};
    auto word = [&] {
        return (rng.next() & 3) == 0 ? extremes[rng.next() % std::size(extremes)] : rng.word();
    };
    auto moved = [&](std::initializer_list<int32_t *> words) {
        int32_t &w = *words.begin()[rng.next() % words.size()];
        w = (rng.next() & 1) ? w ^ 1 : extremes[rng.next() % std::size(extremes)];
    };
    const int count = every ? PEQ_MAX_GROUPS * PEQ_MAX_BANDS : in.range(1, 40);
    // One record moved, or about every fourth.
    const int moved_at = static_cast<int>(rng.next() % static_cast<uint64_t>(count));
    auto is_moved = [&](int k) { return (what & 0x80) ? (rng.next() & 3) == 0 : k == moved_at; };
    peq_instance &a = *pair.chosen.inst();
    switch (what % 3) {
        case 0: {
            const int32_t scales[] = {4, 32, 2, 0, 16, 33, -32, 4, 32};
            for (int k = 0; k < count; ++k) {
                const int at =
                    every ? k : static_cast<int>(rng.next() % (PEQ_MAX_GROUPS * PEQ_MAX_BANDS));
                peq_coef &c = a.coef[at / PEQ_MAX_BANDS][at % PEQ_MAX_BANDS];
                if (!as_written) {
                    c = peq_coef{word(), word(), word(), scales[rng.next() % 9], word(), word()};
                    continue;
                }
                // Half of them within 6 dB, where a peaking band's words fit doubled.
                const int32_t gain = (rng.next() & 1)
                                         ? static_cast<int32_t>(rng.next() % 121) - 60
                                         : static_cast<int32_t>(rng.next() % 481) - 240;
                const peq_band band{static_cast<int32_t>(rng.next() % 240000), gain,
                                    static_cast<int32_t>(1 + rng.next() % 100),
                                    static_cast<int32_t>(rng.next() % 3)};
                generate_coef(48000, &band, &c);
                if (is_moved(k)) moved({&c.neg_a1, &c.b0, &c.b2, &c.neg_a2, &c.b1});
            }
            break;
        }
        case 1: {
            const bool narrow = (what & 0x40) != 0;
            for (int k = 0; k < count; ++k) {
                const int at =
                    every ? k : static_cast<int>(rng.next() % (PEQ_MAX_CHANNELS * PEQ_MAX_BANDS));
                peq_state &h =
                    (narrow ? a.state16 : a.state32)[at / PEQ_MAX_BANDS][at % PEQ_MAX_BANDS];
                h = peq_state{word(), word(), word(), word()};
                if (!as_written) continue;
                // Even outputs, and 16-bit inputs in internal form.
                h.y1 &= ~1, h.y2 &= ~1;
                if (narrow) h.x1 &= ~0xFFFF, h.x2 &= ~0xFFFF;
                // The inputs only, or any word (an odd output rules out half outputs).
                if (is_moved(k)) {
                    if (what & 0x08)
                        moved({&h.x1, &h.x2});
                    else
                        moved({&h.x1, &h.y2, &h.x2, &h.y1});
                }
            }
            break;
        }
        default: {
            auto *w = reinterpret_cast<int32_t *>(&a.work_buf);
            const size_t words =
                (sizeof a.work_buf + sizeof a.history_buf + sizeof a.overlap_buf) / 4;
            for (size_t i = 0; i < words; ++i) w[i] = word();
            break;
        }
    }
    std::memcpy(pair.reference.inst(), &a, offsetof(peq_instance, ctrl));
}

// The window for any length the table holds; the frame length in force
// stays, since the stages' buffers are sized by it.
void window(Input &in, Pair &pair) {
    const int32_t n = in.chance(32) ? in.range(-2, 0) : in.range(1, PEQ_MAX_ZERO_PHASE_FRAME);
    const int32_t frame_len = pair.chosen.inst()->ctrl.frame_len;
    std::vector<peq_window_pair> before(pair.chosen.inst()->window_tab,
                                        pair.chosen.inst()->window_tab + PEQ_MAX_ZERO_PHASE_FRAME);
    for (Host *h : {&pair.chosen, &pair.reference}) {
        h->inst()->ctrl.frame_len = n;
        hanning_window_generate(h->inst());
        h->inst()->ctrl.frame_len = frame_len;
    }
    const peq_window_pair *w = pair.chosen.inst()->window_tab;
    for (int32_t k = (n > 0 ? n : 0); k < PEQ_MAX_ZERO_PHASE_FRAME; ++k)
        require(std::memcmp(&w[k], &before[static_cast<size_t>(k)], sizeof w[k]) == 0,
                "hanning_window_generate wrote past the frame length");
    for (const std::vector<int32_t> &g : golden().window) {
        if (g[0] != n) continue;
        for (int32_t i = 1; i <= n; ++i)
            require(w[i - 1].rise == g[static_cast<size_t>(i)] &&
                        w[n - i].fall == g[static_cast<size_t>(i)],
                    "a window weight differs from the golden table");
    }
}

template <typename Sample, typename Op>
void overlap_case(Input &in, Op op) {
    const int32_t count = in.range(-2, 300);
    const int32_t step = in.range(1, 8);
    const int32_t stride = in.chance(128) ? -step : step;
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    // Exactly the samples the operation may touch; with a negative stride
    // the pointers start at the far end, so both ends meet a redzone.
    const size_t work_span = n == 0 ? 0 : (2 * n - 1) * static_cast<size_t>(step) + 1;
    const size_t frame_span = n == 0 ? 0 : (n - 1) * static_cast<size_t>(step) + 1;
    Guarded work(work_span * sizeof(Sample), 0), overlap(frame_span * sizeof(Sample), 0),
        out(frame_span * sizeof(Sample), 0);
    if (n == 0) {  // does nothing, and touches no sample
        op(reinterpret_cast<Sample *>(work.data()), reinterpret_cast<Sample *>(overlap.data()),
           reinterpret_cast<Sample *>(out.data()), stride, count);
        return;
    }
    Prng rng(in.word64());
    auto fill = [&](Guarded &g) {
        for (size_t i = 0; i < g.size(); ++i) g.data()[i] = static_cast<unsigned char>(rng.next());
    };
    fill(work);
    fill(overlap);
    fill(out);
    auto at = [&](Guarded &g, size_t span) {
        return reinterpret_cast<Sample *>(g.data()) + (stride < 0 ? span - 1 : 0);
    };
    // The rule, on copies: out = first half + overlap (wrapping), then the
    // overlap takes the second half.
    std::vector<Sample> w(work_span), o(frame_span), y(frame_span);
    std::memcpy(w.data(), work.data(), work.size());
    std::memcpy(o.data(), overlap.data(), overlap.size());
    std::memcpy(y.data(), out.data(), out.size());
    Sample *wm = w.data() + (stride < 0 ? work_span - 1 : 0);
    Sample *om = o.data() + (stride < 0 ? frame_span - 1 : 0);
    Sample *ym = y.data() + (stride < 0 ? frame_span - 1 : 0);
    for (int32_t i = 0; i < count; ++i) {
        const std::ptrdiff_t j = std::ptrdiff_t{i} * stride,
                             tail = (std::ptrdiff_t{count} + i) * stride;
        using Wide = std::conditional_t<sizeof(Sample) == 2, uint16_t, uint32_t>;
        ym[j] = static_cast<Sample>(
            static_cast<Wide>(static_cast<Wide>(wm[j]) + static_cast<Wide>(om[j])));
        om[j] = wm[tail];
    }
    op(at(work, work_span), at(overlap, frame_span), at(out, frame_span), stride, count);
    require(std::memcmp(o.data(), overlap.data(), overlap.size()) == 0 &&
                std::memcmp(y.data(), out.data(), out.size()) == 0 &&
                std::memcmp(w.data(), work.data(), work.size()) == 0,
            "overlap_add differs from its rule");
}

// A record within the entry point's limits, drawn from the one before it,
// with buffers; false (and nothing changed) when the draw is outside them.
bool intake_record(Input &in, peq_frame_params &record, FrameBuffers &buffers,
                   peq_frame_params &pr) {
    peq_frame_params p = record;
    if (in.chance(128)) p.zero_phase = in.range(0, 2);
    draw_format(in, p, false);
    draw_routing(in, p);
    draw_bands(in, p, false);
    draw_levels(in, p, false);
    static unsigned char placeholder;
    p.in_buf = p.out_buf = &placeholder;
    if (!interface::frame_within_limits(p)) return false;
    record = p;
    fill_buffers(in, record, in.chance(64), buffers);
    pr = record;
    buffers.attach(record, pr);
    return true;
}

}  // namespace

void run_stage_ops(Input &in) {
    Pair pair(in.byte());
    for (Host *h : {&pair.chosen, &pair.reference}) reset(h->inst());
    FrameBuffers buffers;
    peq_frame_params record;
    std::memset(&record, 0, sizeof record);
    // Bytes of frames an input may set up, as for the streams.
    int64_t budget = int64_t{1} << 18;
    for (int op = 0; op < 24 && !in.empty() && budget >= 0; ++op) {
        peq_instance *a = pair.chosen.inst(), *b = pair.reference.inst();
        const char *name = "";
        const int which_op = in.byte() % 16;
        switch (which_op) {
            case 0:
            case 1:
                name = "scrambled records";
                scramble(in, pair);
                break;
            case 2:
            case 3:
                name = "the stage's control words";
                set_stage(in, pair, buffers, which_op == 3);
                budget -= static_cast<int64_t>(buffers.bytes);
                break;
            case 4:
            case 5:
                name = "peq_biquad";
                peq_biquad(a);
                ReferencePaths::cascade(b);
                break;
            case 6:
                name = "zero_phase_peq";
                if (a->ctrl.frame_len <= PEQ_MAX_ZERO_PHASE_FRAME)
                    zero_phase_peq(a), ReferencePaths::zero_phase(b);
                break;
            case 7:
                name = "the gain stage";  // reset has set the table
                signal::peq_volume_scale(a), ReferencePaths::volume_scale(b);
                break;
            case 8:
                name = "the window split";
                if (a->ctrl.frame_len <= PEQ_MAX_ZERO_PHASE_FRAME)
                    signal::peq_window_split(a), ReferencePaths::window_split(b);
                break;
            case 9:
                name = "hanning_window_generate";
                window(in, pair);
                break;
            case 10:
                name = "peq_addvolumeconst";
                peq_addvolumeconst(a), peq_addvolumeconst(b);
                break;
            case 11:
                name = "peq_coef_generate";
                peq_coef_generate(a), peq_coef_generate(b);
                break;
            case 12: {
                name = "updadte, peq_init or parametric_eq";
                peq_frame_params pr;
                if (!intake_record(in, record, buffers, pr)) break;
                budget -= static_cast<int64_t>(buffers.bytes);
                const uint8_t which = in.byte() % 3;
                if (which == 0) updadte(a, &record), updadte(b, &pr);
                if (which == 1) peq_init(a, &record), peq_init(b, &pr);
                if (which == 2) {
                    peq_frame_info info[2];
                    std::memset(info, 0x5A, sizeof info);
                    require(parametric_eq(a, &record, &info[0]) == 0 &&
                                interface::run_frame<ReferencePaths>(b, &pr, &info[1]) == 0,
                            "parametric_eq returned other than 0");
                    require(std::memcmp(&info[0], &info[1], sizeof info[0]) == 0,
                            "parametric_eq's report differs from the reference's");
                }
                break;
            }
            case 13: {
                name = "peq_update_info";
                peq_frame_info info[2];
                std::memset(info, in.byte(), sizeof info);
                peq_update_info(a, &info[0]);
                peq_update_info(b, &info[1]);
                require(std::memcmp(&info[0], &info[1], sizeof info[0]) == 0 &&
                            info[0].info_tag == PEQ_INFO_TAG,
                        "peq_update_info's reports differ");
                break;
            }
            case 14:
                name = "overlap_add";
                if (in.chance(128))
                    overlap_case<int16_t>(in, overlap_add);
                else
                    overlap_case<int32_t>(in, overlap_add2);
                break;
            default: {
                name = "reset or compfilpara";
                if (in.chance(32)) {
                    reset(a), reset(b);
                    break;
                }
                int32_t f[4] = {in.any(), in.any(), in.any(), in.any()};
                const peq_band x{f[0], f[1], f[2], f[3]};
                if (in.chance(160)) f[in.byte() % 4] ^= static_cast<int32_t>(in.word() | 1);
                const peq_band y{f[0], f[1], f[2], f[3]};
                require(compfilpara(x, y) == (std::memcmp(&x, &y, sizeof x) == 0 ? 1 : 0),
                        "compfilpara answers wrongly");
                break;
            }
        }
        pair.expect_same(name);
        require(buffers.bytes == 0 || buffers.same_outputs(),
                "a stage's output differs from the reference's");
    }
}

}  // namespace peq::fuzz
