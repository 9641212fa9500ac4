// Helpers of the control tests: frame records for custom and scene frames,
// and the coefficient sentinel through which a test sees which bands a call
// designed.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "peq_test_support.hpp"

namespace peq::control_test {

// A design writes all six words, the scale word included, so a record that
// still holds this value in every word was not designed.
constexpr int32_t kSentinel = 0x13572468;

inline void fill_coef_sentinel(peq_instance *inst) {
    for (auto &group : inst->coef)
        for (peq_coef &k : group)
            k = peq_coef{kSentinel, kSentinel, kSentinel, kSentinel, kSentinel, kSentinel};
}

inline bool holds_sentinel(const peq_coef &k) {
    return k.neg_a1 == kSentinel && k.b0 == kSentinel && k.b2 == kSentinel &&
           k.scale == kSentinel && k.neg_a2 == kSentinel && k.b1 == kSentinel;
}

inline std::string band_name(int g, int b) {
    return std::to_string(g) + "." + std::to_string(b);
}

// The records rewritten since fill_coef_sentinel, as "g.b" in band order.
inline std::string designed_bands(const peq_instance *inst) {
    std::string out;
    for (int g = 0; g < PEQ_MAX_GROUPS; ++g)
        for (int b = 0; b < PEQ_MAX_BANDS; ++b)
            if (!holds_sentinel(inst->coef[g][b]))
                out += (out.empty() ? "" : " ") + band_name(g, b);
    return out;
}

// The design of `band` at `rate`, as the library's own design routine gives it.
inline peq_coef design_of(int32_t rate, const peq_band &band) {
    peq_coef k{};
    generate_coef(rate, &band, &k);
    return k;
}

// Distinct, nonzero peaking bands, so that every band is designed when it
// first becomes active.
inline peq_band custom_band(int g, int b) {
    return peq_band{1000 + 1000 * b + 100 * g, 30 + g, 7, PEQ_BAND_PEAK};
}

// A custom frame: record band counts as given (the rest 0), every band of
// the record filled with custom_band, no sample buffers.
inline peq_frame_params custom_frame(std::initializer_list<int32_t> counts, int32_t max_updates = 4,
                                     int32_t rate = 48000) {
    peq_frame_params p = peq::test::make_params(nullptr, nullptr, 0, 1);
    int g = 0;
    for (int32_t n : counts) p.band_count[g++] = n;
    for (int gg = 0; gg < PEQ_MAX_GROUPS; ++gg)
        for (int b = 0; b < PEQ_MAX_BANDS; ++b) p.bands[gg][b] = custom_band(gg, b);
    p.max_updates = max_updates;
    p.sample_rate = rate;
    return p;
}

inline peq_frame_params scene_frame(int32_t s, int32_t max_updates = 4, int32_t rate = 48000) {
    peq_frame_params p = custom_frame({}, max_updates, rate);
    p.scene_select = s;
    return p;
}

}  // namespace peq::control_test
