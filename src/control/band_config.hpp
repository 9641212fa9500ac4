// The active bands of the control block. Band b of group g is active when
// g < group_count and b < band_count[g]; band order is group-major. Loops
// never run past the capacity of the band tables, whatever the counts say.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "peq_predict/fixed_point.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace peq::control {

// One past the last active group.
constexpr int32_t group_end(const peq_ctrl &c) {
    return std::clamp(c.group_count, int32_t{0}, int32_t{PEQ_MAX_GROUPS});
}

// One past the last active band of group g (0 for an inactive group).
constexpr int32_t band_end(const peq_ctrl &c, int32_t g) {
    if (g < 0 || g >= group_end(c)) return 0;
    return std::clamp(c.band_count[g], int32_t{0}, int32_t{PEQ_MAX_BANDS});
}

constexpr bool is_active(const peq_ctrl &c, int32_t g, int32_t b) {
    return b >= 0 && b < band_end(c, g);
}

// The length of a full sweep: the band counts of the active groups, added as
// they stand.
constexpr int32_t band_count_sum(const peq_ctrl &c) {
    int32_t n = 0;
    for (int32_t g = 0; g < group_end(c); ++g) n = fx::add_wrap32(n, c.band_count[g]);
    return n;
}

// The number of bands that are active.
constexpr int32_t active_band_total(const peq_ctrl &c) {
    int32_t n = 0;
    for (int32_t g = 0; g < group_end(c); ++g) n += band_end(c, g);
    return n;
}

// The band configuration as a value, to tell whether a frame changed it.
struct band_config {
    int32_t group_count;
    int32_t band_count[PEQ_MAX_GROUPS];
};

inline band_config config_of(const peq_ctrl &c) {
    band_config k{};
    k.group_count = c.group_count;
    std::memcpy(k.band_count, c.band_count, sizeof k.band_count);
    return k;
}

inline bool same_config(const band_config &a, const band_config &b) {
    return a.group_count == b.group_count &&
           std::equal(std::begin(a.band_count), std::end(a.band_count), std::begin(b.band_count));
}

}  // namespace peq::control
