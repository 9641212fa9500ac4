// One sample of a second-order section, shared by the 16-bit and the 32-bit
// block kernels.
//
// Scaling and overflow: the five coefficient words are Q31 values divided by
// scale x a0, and samples enter in Q31 (16-bit samples times 65536). Each
// product rounded to its upper 32 bits is therefore a Q30 term at 1/scale of
// its designed size. The five terms are summed modulo 2^32, multiplied back
// by the scale with a 32-bit left shift (by 5 for scale 32, by 2 for every
// other scale) that drops the bits moved out, and clamped to 31 bits; the
// clamped Q30 value y_int, doubled, is the Q31 output y. An exact result
// between 2^30 and 2^31 in magnitude clips at the 31-bit limits; one at or
// beyond 2^31 wraps in the shift before the clamp sees it, and folds.
#pragma once

#include <cstdint>

#include "peq_predict/fixed_point.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace peq::signal {

// The coefficient words of one record, held for a whole block.
struct Section {
    int32_t b0, b1, b2, neg_a1, neg_a2;
    int shift;  // 5 for scale 32, 2 for any other scale (peak 4, cleared 0, crossover 2)
};

constexpr Section load_section(const peq_coef &c) {
    return Section{c.b0, c.b1, c.b2, c.neg_a1, c.neg_a2, c.scale == 32 ? 5 : 2};
}

// The history in the kernel's internal form: inputs as 32-bit words (16-bit
// samples times 65536), outputs y at full precision, always even.
struct History {
    int32_t x1, y2, x2, y1;
};

constexpr History load_history(const peq_state &s) {
    return History{s.x1, s.y2, s.x2, s.y1};
}

constexpr void store_history(const History &h, peq_state &s) {
    s.x1 = h.x1;
    s.y2 = h.y2;
    s.x2 = h.x2;
    s.y1 = h.y1;
}

// Runs one input x0 (internal form) through the section, advances the history
// and returns the clamped 31-bit value y_int; the output is y = 2 * y_int.
constexpr int32_t section_step(const Section &s, History &h, int32_t x0) {
    int32_t acc = fx::mul_hi32_round(s.b0, x0);
    acc = fx::add_wrap32(acc, fx::mul_hi32_round(s.b1, h.x1));
    acc = fx::add_wrap32(acc, fx::mul_hi32_round(s.b2, h.x2));
    acc = fx::add_wrap32(acc, fx::mul_hi32_round(s.neg_a1, h.y1));
    acc = fx::add_wrap32(acc, fx::mul_hi32_round(s.neg_a2, h.y2));
    const int32_t y_int = fx::sat_q30(fx::shl_wrap32(acc, s.shift));
    h.x2 = h.x1;
    h.x1 = x0;
    h.y2 = h.y1;
    h.y1 = 2 * y_int;  // within -2^31 .. 2^31 - 2
    return y_int;
}

// The internal form of the two sample widths, and back: a 16-bit sample s
// is the word s x 65536, whose upper half it is again; a 32-bit sample is
// its own word.
constexpr int32_t input_form(int16_t s) {
    return fx::shl_wrap32(s, 16);
}
constexpr int32_t input_form(int32_t s) {
    return s;
}
constexpr int16_t from_internal(int32_t x, int16_t) {
    return static_cast<int16_t>(fx::asr32(x, 16));
}
constexpr int32_t from_internal(int32_t x, int32_t) {
    return x;
}

// The output of a step in the sample width: y = 2 y_int in internal form
// (the 16-bit output is the upper half of y; it always fits).
constexpr int16_t output_from(int32_t y_int, int16_t) {
    return from_internal(2 * y_int, int16_t{});
}
constexpr int32_t output_from(int32_t y_int, int32_t) {
    return from_internal(2 * y_int, int32_t{});
}

static_assert(from_internal(input_form(int16_t{-32768}), int16_t{}) == -32768);
static_assert(output_from(-(int32_t{1} << 30), int16_t{}) == -32768);
static_assert(output_from((int32_t{1} << 30) - 1, int16_t{}) == 32767);

}  // namespace peq::signal
