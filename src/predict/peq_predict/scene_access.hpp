// Reading the preset table: scene s (1..22) is record s - 1, its band count
// word 0 and its row j the four words from 1 + 4j.
#pragma once

#include <cstdint>

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace peq::control {

// scene_select is read as unsigned, so every negative value is custom too.
constexpr bool is_scene_number(uint32_t s) {
    return s >= 1 && s <= PEQ_SCENE_COUNT;
}

inline int32_t scene_band_count(uint32_t s) {
    return scene[s - 1][0];
}

inline peq_band scene_row(uint32_t s, int32_t j) {
    const int32_t *w = &scene[s - 1][1 + 4 * j];
    return peq_band{w[0], w[1], w[2], w[3]};
}

}  // namespace peq::control
