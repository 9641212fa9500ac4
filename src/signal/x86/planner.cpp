// The planner (planner.hpp). The transposes use baseline SSE2, which every
// x86-64 has.
#include "signal/x86/planner.hpp"

#include <emmintrin.h>

#include <cstdint>

#include "signal/x86/transpose.hpp"

namespace peq::signal::simd {
namespace {

// Bit 31 set unless c fits doubled (-2^30 <= c < 2^30: bits 31 and 30 agree).
constexpr uint32_t unfit(int32_t c) {
    const auto u = static_cast<uint32_t>(c);
    return u ^ (u << 1);
}
// Bit 31 set if either word is odd.
constexpr uint32_t odd_bit(int32_t a, int32_t b) {
    return static_cast<uint32_t>(a | b) << 31;
}

// Channels across lanes with every lane a section of the pass: lane i of
// stage s is band done[0] + s of the channel in slot i.
bool every_lane_a_section(const Group &g, const int32_t done[], int32_t lanes, int32_t depth) {
    if (g.k != lanes || g.slots != lanes) return false;
    for (int32_t q = 0; q < lanes; ++q)
        if (g.channel[q] < 0 || done[q] != done[0] || done[q] + depth > g.bands[q]) return false;
    return true;
}

__m128i unfit4(__m128i c) {
    return _mm_xor_si128(c, _mm_slli_epi32(c, 1));
}
__m128i odd_bit4(__m128i a, __m128i b) {
    return _mm_slli_epi32(_mm_or_si128(a, b), 31);
}
// Such a pass's stages: four-lane groups of records (coefficients and
// histories) transposed into lane words. Returns plan_pass's fit bits (bit
// 31: some section cannot keep half outputs).
uint32_t fill_section_rows(const Group &g, const int32_t done[], int32_t lanes,
                           const StateArray &states, PassLanes &plan) {
    __m128i no_half = _mm_setzero_si128();
    for (int32_t s = 0; s < plan.stages; ++s) {
        StageLanes &L = plan.st[s];
        const int32_t b = done[0] + s;
        for (int32_t i = 0; i < lanes; i += 4) {
            const peq_coef *c[4] = {&g.coef[i][b], &g.coef[i + 1][b], &g.coef[i + 2][b],
                                    &g.coef[i + 3][b]};
            // Words 0..3 (neg_a1, b0, b2, scale) of the four records, one
            // record per vector until the transpose makes them one word each;
            // then words 4..5 (neg_a2, b1).
            __m128i a1 = load_word(&c[0]->neg_a1), b0 = load_word(&c[1]->neg_a1);
            __m128i b2 = load_word(&c[2]->neg_a1), sc = load_word(&c[3]->neg_a1);
            transpose4(a1, b0, b2, sc);
            const __m128i t01 = _mm_unpacklo_epi32(
                _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&c[0]->neg_a2)),
                _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&c[1]->neg_a2)));
            const __m128i t23 = _mm_unpacklo_epi32(
                _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&c[2]->neg_a2)),
                _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&c[3]->neg_a2)));
            const __m128i a2 = _mm_unpacklo_epi64(t01, t23), b1 = _mm_unpackhi_epi64(t01, t23);
            // 5 for scale 32, 2 otherwise.
            const __m128i is32 = _mm_cmpeq_epi32(sc, _mm_set1_epi32(32));
            const __m128i shift =
                _mm_add_epi32(_mm_set1_epi32(2), _mm_and_si128(is32, _mm_set1_epi32(3)));
            __m128i x1 = load_word(&states[g.channel[i]][b].x1);
            __m128i y2 = load_word(&states[g.channel[i + 1]][b].x1);
            __m128i x2 = load_word(&states[g.channel[i + 2]][b].x1);
            __m128i y1 = load_word(&states[g.channel[i + 3]][b].x1);
            transpose4(x1, y2, x2, y1);
            store_word(L.b0 + i, b0);
            store_word(L.b1 + i, b1);
            store_word(L.b2 + i, b2);
            store_word(L.a1 + i, a1);
            store_word(L.a2 + i, a2);
            store_word(L.shift + i, shift);
            store_word(L.pass + i, _mm_setzero_si128());
            store_word(L.pos + i, _mm_set1_epi32(s));
            store_word(L.x1 + i, x1);
            store_word(L.y2 + i, y2);
            store_word(L.x2 + i, x2);
            store_word(L.y1 + i, y1);
            __m128i unfit = _mm_or_si128(_mm_or_si128(unfit4(a1), unfit4(a2)), odd_bit4(y1, y2));
            // Inputs are half values past the first stage.
            if (s > 0) {
                const __m128i in = _mm_or_si128(_mm_or_si128(unfit4(b0), unfit4(b1)),
                                                _mm_or_si128(unfit4(b2), odd_bit4(x1, x2)));
                unfit = _mm_or_si128(unfit, in);
            }
            no_half = _mm_or_si128(no_half, unfit);
        }
    }
    return _mm_movemask_ps(_mm_castsi128_ps(no_half)) != 0 ? 1u << 31 : 0u;
}

}  // namespace

bool plan_pass(const Group &g, const int32_t done[], EngineShape shape, int32_t band_limit,
               bool narrow, const StateArray &states, PassLanes &plan) {
    const int32_t lanes = shape.lanes;
    int32_t left = 0;
    for (int32_t q = 0; q < g.slots; ++q)
        if (g.bands[q] - done[q] > left) left = g.bands[q] - done[q];
    if (left <= 0) return false;
    const int32_t k = g.k;
    // With K = 1 or 2 ten bands never need more than three stages (nor more
    // than the engine has).
    const int32_t wavefront_stages = shape.stages < 3 ? shape.stages : 3;
    int32_t cap = lanes * (k >= 4 ? shape.stages : wavefront_stages) / k;
    if (cap > band_limit) cap = band_limit;
    // The fewest passes, with the bands spread evenly over them: a pass of
    // one stage waits on its own recursion, several stages overlap.
    const int32_t passes = (left + cap - 1) / cap;
    int32_t depth = (left + passes - 1) / passes;
    // A wavefront writes whole vectors at its tail; it needs (lanes - k) / k
    // positions behind the head for that.
    if (k < lanes && depth < lanes / k) depth = lanes / k;
    plan.k = k;
    plan.stages = (k * depth + lanes - 1) / lanes;
    plan.depth = depth;
    plan.narrow = narrow;
    plan.any_pass = false;
    uint32_t no_half = 0;  // bit 31: some section cannot keep half outputs
    if (every_lane_a_section(g, done, lanes, depth)) {
        no_half = fill_section_rows(g, done, lanes, states, plan);
        plan.half = (no_half >> 31) == 0;
        return true;
    }
    const int32_t log2k = k == 1 ? 0 : k == 2 ? 1 : k == 4 ? 2 : 3;
    for (int32_t s = 0; s < plan.stages; ++s) {
        StageLanes &L = plan.st[s];
        for (int32_t i = 0; i < lanes; ++i) {
            // k is a power of two: slot i mod k, chain row i / k.
            const int32_t q = i & (k - 1), p = (i >> log2k) * plan.stages + s;
            const int32_t b = done[q] + p;
            L.pos[i] = p;
            const bool used = q < g.slots && g.channel[q] >= 0;
            if (!used || p >= depth || b >= g.bands[q]) {
                // Not a section of this pass. Its output matters only before
                // the tail of a slot whose samples go back to the frame (a
                // channel, or any lane of an in-place group); there it must
                // hand its input on. For 16-bit samples a section with
                // b0 = 2^29 (a quarter) and shift 2 does that exactly:
                // hi(2^29, s x 2^16) = s x 2^13, times 4, doubled. For 32-bit
                // samples the engine selects the input instead.
                const bool carries = p < depth && (used || g.direct);
                L.pass[i] = -1;
                L.b0[i] = narrow ? 1 << 29 : 0;
                L.b1[i] = L.b2[i] = L.a1[i] = L.a2[i] = 0;
                L.shift[i] = 2;
                L.x1[i] = L.x2[i] = L.y1[i] = L.y2[i] = 0;
                if (carries && !narrow) plan.any_pass = true;
                if (!carries) L.pass[i] = 1;  // neither selected nor a history
                continue;
            }
            const peq_coef &cf = g.coef[q][b];
            L.pass[i] = 0;
            L.b0[i] = cf.b0;
            L.b1[i] = cf.b1;
            L.b2[i] = cf.b2;
            L.a1[i] = cf.neg_a1;
            L.a2[i] = cf.neg_a2;
            L.shift[i] = cf.scale == 32 ? 5 : 2;
            const peq_state &h = states[g.channel[q]][b];
            L.x1[i] = h.x1;
            L.x2[i] = h.x2;
            L.y1[i] = h.y1;
            L.y2[i] = h.y2;
            no_half |= unfit(cf.neg_a1) | unfit(cf.neg_a2) | odd_bit(h.y1, h.y2);
            // Inputs are half values past the first stage, and everywhere in
            // a wavefront.
            if (s > 0 || k < lanes)
                no_half |= unfit(cf.b0) | unfit(cf.b1) | unfit(cf.b2) | odd_bit(h.x1, h.x2);
        }
    }
    plan.half = (k == lanes || narrow) && (no_half >> 31) == 0 && !plan.any_pass;
    return true;
}

void finish_pass(const Group &g, int32_t done[], int32_t lanes, const PassLanes &plan,
                 StateArray &states) {
    if (every_lane_a_section(g, done, lanes, plan.depth)) {
        // The transposes of fill_section_rows, back.
        for (int32_t s = 0; s < plan.stages; ++s) {
            const StageLanes &L = plan.st[s];
            const int32_t b = done[0] + s;
            for (int32_t i = 0; i < lanes; i += 4) {
                __m128i h0 = load_word(L.x1 + i), h1 = load_word(L.y2 + i);
                __m128i h2 = load_word(L.x2 + i), h3 = load_word(L.y1 + i);
                transpose4(h0, h1, h2, h3);
                store_word(&states[g.channel[i]][b].x1, h0);
                store_word(&states[g.channel[i + 1]][b].x1, h1);
                store_word(&states[g.channel[i + 2]][b].x1, h2);
                store_word(&states[g.channel[i + 3]][b].x1, h3);
            }
        }
        for (int32_t q = 0; q < g.slots; ++q) done[q] += plan.depth;
        return;
    }
    for (int32_t s = 0; s < plan.stages; ++s) {
        const StageLanes &L = plan.st[s];
        for (int32_t i = 0; i < lanes; ++i) {
            if (L.pass[i] != 0) continue;
            const int32_t q = i & (plan.k - 1);
            peq_state &h = states[g.channel[q]][done[q] + L.pos[i]];
            h.x1 = L.x1[i];
            h.y2 = L.y2[i];
            h.x2 = L.x2[i];
            h.y1 = L.y1[i];
        }
    }
    for (int32_t q = 0; q < g.slots; ++q) done[q] += plan.depth;
}

}  // namespace peq::signal::simd
