// Tile transport (tile_transport.hpp).
#include "signal/x86/tile_transport.hpp"

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "signal/biquad_step.hpp"
#include "signal/x86/transpose.hpp"

namespace peq::signal::simd {
namespace {

// Moving blocks between the frame and a tile, with baseline SSE2 (every
// x86-64 has it). A 16-bit sample s becomes s x 65536, the lower half zero;
// a tile word goes back as its upper half, which for 16-bit samples is all
// it holds.
__m128i load4(const int16_t *p) {
    return _mm_unpacklo_epi16(_mm_setzero_si128(),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
}
__m128i load4(const int32_t *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
void store4(int16_t *p, __m128i x) {
    const __m128i s = _mm_srai_epi32(x, 16);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_packs_epi32(s, s));
}
void store4(int32_t *p, __m128i x) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), x);
}

// n samples in a row, n a multiple of 4 plus a few.
template <typename Sample>
void row_in(const Sample *src, int32_t *dst, std::ptrdiff_t n) {
    std::ptrdiff_t i = 0;
    for (; i + 4 <= n; i += 4) store_word(dst + i, load4(src + i));
    for (; i < n; ++i) dst[i] = input_form(src[i]);
}
template <typename Sample>
void row_out(const int32_t *src, Sample *dst, std::ptrdiff_t n) {
    std::ptrdiff_t i = 0;
    for (; i + 4 <= n; i += 4) store4(dst + i, load_word(src + i));
    for (; i < n; ++i) dst[i] = from_internal(src[i], Sample{});
}

// Four consecutive rows of one channel, forward (Step 1) or backward
// (Step -1), as four words, and back.
template <int Step, typename Sample>
__m128i column4(const Sample *at) {
    if constexpr (Step > 0) return load4(at);
    return _mm_shuffle_epi32(load4(at - 3), 0x1B);  // reversed
}
template <int Step, typename Sample>
void put_column4(Sample *at, __m128i x) {
    if constexpr (Step > 0) {
        store4(at, x);
    } else {
        store4(at - 3, _mm_shuffle_epi32(x, 0x1B));
    }
}

// How a group's slots lie in the frame for one traversal: as the frame's own
// rows (k channels side by side), as columns (each channel's samples one
// after another, all forward or all backward), or otherwise.
enum class Layout { rows, forward_columns, backward_columns, other };

template <typename Sample>
Layout layout_of(const Group &g, const Track<Sample> tracks[]) {
    bool rows = g.slots == g.k, forward = g.k >= 2, backward = g.k >= 2;
    for (int32_t q = 0; q < g.slots; ++q) {
        rows = rows && tracks[q].origin == tracks[0].origin + q && tracks[q].step == tracks[0].step;
        forward = forward && tracks[q].step == 1;
        backward = backward && tracks[q].step == -1;
    }
    if (rows) return Layout::rows;
    if (forward) return Layout::forward_columns;
    if (backward) return Layout::backward_columns;
    return Layout::other;
}

// The first rows - rows % 4 rows of the block, by transposes; returns how
// many rows that was. Slots without a channel read as zero.
template <int K, int Step, typename Sample>
int32_t gather_columns(int32_t *t, const Group &g, const Track<Sample> tracks[], int32_t r0,
                       int32_t rows) {
    const Sample *col[K];
    const int32_t used = g.slots;
#pragma GCC unroll 8
    for (int32_t q = 0; q < K; ++q) col[q] = q < used ? tracks[q].origin + r0 * Step : nullptr;
    const int32_t whole = rows - rows % 4;
    for (int32_t r = 0; r < whole; r += 4) {
#pragma GCC unroll 2
        for (int32_t q0 = 0; q0 < (K < 4 ? 4 : K); q0 += 4) {
            __m128i v[4];
#pragma GCC unroll 4
            for (int32_t j = 0; j < 4; ++j) {
                const int32_t q = q0 + j;
                v[j] = q < K && q < used ? column4<Step>(col[q] + r * Step) : _mm_setzero_si128();
            }
            transpose4(v[0], v[1], v[2], v[3]);
#pragma GCC unroll 4
            for (int32_t j = 0; j < 4; ++j) {
                if constexpr (K >= 4) {
                    store_word(t + (r + j) * K + q0, v[j]);
                } else {  // two slots: rows of two words
                    _mm_storel_epi64(reinterpret_cast<__m128i *>(t + (r + j) * K), v[j]);
                }
            }
        }
    }
    return whole;
}

template <int K, int Step, typename Sample>
int32_t scatter_columns(const int32_t *t, const Group &g, const Track<Sample> tracks[], int32_t r0,
                        int32_t rows) {
    Sample *col[K];
    const int32_t used = g.slots;
#pragma GCC unroll 8
    for (int32_t q = 0; q < K; ++q) col[q] = q < used ? tracks[q].origin + r0 * Step : nullptr;
    const int32_t whole = rows - rows % 4;
    for (int32_t r = 0; r < whole; r += 4) {
#pragma GCC unroll 2
        for (int32_t q0 = 0; q0 < (K < 4 ? 4 : K); q0 += 4) {
            __m128i v[4];
#pragma GCC unroll 4
            for (int32_t j = 0; j < 4; ++j) {
                if constexpr (K >= 4) {
                    v[j] = load_word(t + (r + j) * K + q0);
                } else {
                    v[j] = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(t + (r + j) * K));
                }
            }
            transpose4(v[0], v[1], v[2], v[3]);
#pragma GCC unroll 4
            for (int32_t j = 0; j < 4; ++j)
                if (q0 + j < K && q0 + j < used) put_column4<Step>(col[q0 + j] + r * Step, v[j]);
        }
    }
    return whole;
}

// Calls op(K, Step) with k = 2, 4 or 8 slots and the direction as
// compile-time constants; 0 for any other k.
template <typename Op>
int32_t with_columns(int32_t k, bool forward, Op op) {
    const auto dir = [&](auto slots) {
        return forward ? op(slots, std::integral_constant<int, 1>{})
                       : op(slots, std::integral_constant<int, -1>{});
    };
    switch (k) {
        case 2:
            return dir(std::integral_constant<int, 2>{});
        case 4:
            return dir(std::integral_constant<int, 4>{});
        case 8:
            return dir(std::integral_constant<int, 8>{});
        default:
            return 0;
    }
}

// An engine's own moves of eight forward columns, where it has them and
// all eight slots hold a channel.
int32_t engine_in(const ColumnMoves &m, int32_t *t, const int16_t *const col[8], int32_t rows) {
    return m.in16(t, col, rows);
}
int32_t engine_in(const ColumnMoves &m, int32_t *t, const int32_t *const col[8], int32_t rows) {
    return m.in32(t, col, rows);
}
int32_t engine_out(const ColumnMoves &m, const int32_t *t, int16_t *const col[8], int32_t rows) {
    return m.out16(t, col, rows);
}
int32_t engine_out(const ColumnMoves &m, const int32_t *t, int32_t *const col[8], int32_t rows) {
    return m.out32(t, col, rows);
}
bool engine_takes(const ColumnMoves *m, const Group &g, Layout how) {
    return m != nullptr && how == Layout::forward_columns && g.k == 8 && g.slots == 8;
}

template <typename Sample>
int32_t gather_columns(int32_t *t, const Group &g, const Track<Sample> tracks[], int32_t r0,
                       int32_t rows, bool forward) {
    return with_columns(g.k, forward, [&](auto k, auto step) {
        return gather_columns<decltype(k)::value, decltype(step)::value>(t, g, tracks, r0, rows);
    });
}
template <typename Sample>
int32_t scatter_columns(const int32_t *t, const Group &g, const Track<Sample> tracks[], int32_t r0,
                        int32_t rows, bool forward) {
    return with_columns(g.k, forward, [&](auto k, auto step) {
        return scatter_columns<decltype(k)::value, decltype(step)::value>(t, g, tracks, r0, rows);
    });
}

}  // namespace

template <typename Sample>
void gather(int32_t *t, const Group &g, const Track<Sample> tracks[], int32_t r0, int32_t rows,
            const ColumnMoves *columns) {
    const int32_t k = g.k;
    const Layout how = layout_of(g, tracks);
    if (how == Layout::rows) {
        const std::ptrdiff_t step = tracks[0].step;
        const Sample *src = tracks[0].origin + static_cast<std::ptrdiff_t>(r0) * step;
        if (step == k) {
            row_in(src, t, static_cast<std::ptrdiff_t>(rows) * k);
        } else {
            for (int32_t r = 0; r < rows; ++r) row_in(src + r * step, t + r * k, k);
        }
        return;
    }
    int32_t r = 0;
    if (engine_takes(columns, g, how)) {
        const Sample *col[8];
        for (int32_t q = 0; q < 8; ++q) col[q] = tracks[q].origin + r0;
        r = engine_in(*columns, t, col, rows);
    } else if (how == Layout::forward_columns || how == Layout::backward_columns) {
        r = gather_columns(t, g, tracks, r0, rows, how == Layout::forward_columns);
    }
    for (int32_t q = 0; q < k; ++q) {
        for (int32_t i = r; i < rows; ++i)
            t[i * k + q] =
                q < g.slots ? input_form(tracks[q].origin[(r0 + i) * tracks[q].step]) : 0;
    }
}

template <typename Sample>
void scatter(const int32_t *t, const Group &g, const Track<Sample> tracks[], int32_t r0,
             int32_t rows, const ColumnMoves *columns) {
    const int32_t k = g.k;
    const Layout how = layout_of(g, tracks);
    if (how == Layout::rows) {
        const std::ptrdiff_t step = tracks[0].step;
        Sample *dst = tracks[0].origin + static_cast<std::ptrdiff_t>(r0) * step;
        if (step == k) {
            row_out(t, dst, static_cast<std::ptrdiff_t>(rows) * k);
        } else {
            for (int32_t r = 0; r < rows; ++r) row_out(t + r * k, dst + r * step, k);
        }
        return;
    }
    int32_t r = 0;
    if (engine_takes(columns, g, how)) {
        Sample *col[8];
        for (int32_t q = 0; q < 8; ++q) col[q] = tracks[q].origin + r0;
        r = engine_out(*columns, t, col, rows);
    } else if (how == Layout::forward_columns || how == Layout::backward_columns) {
        r = scatter_columns(t, g, tracks, r0, rows, how == Layout::forward_columns);
    }
    for (int32_t q = 0; q < g.slots; ++q) {
        for (int32_t i = r; i < rows; ++i)
            tracks[q].origin[(r0 + i) * tracks[q].step] = from_internal(t[i * k + q], Sample{});
    }
}

template void gather(int32_t *, const Group &, const Track<int16_t>[], int32_t, int32_t,
                     const ColumnMoves *);
template void gather(int32_t *, const Group &, const Track<int32_t>[], int32_t, int32_t,
                     const ColumnMoves *);
template void scatter(const int32_t *, const Group &, const Track<int16_t>[], int32_t, int32_t,
                      const ColumnMoves *);
template void scatter(const int32_t *, const Group &, const Track<int32_t>[], int32_t, int32_t,
                      const ColumnMoves *);

}  // namespace peq::signal::simd
