// The filter designs and the correctly rounded functions called directly,
// with any argument (the designs and functions accept every value): at the
// golden records every word and every result must be the golden one (GNU
// MPFR's, computed without the library); near them, and anywhere, the
// designs must keep their scale rules and a function's result must equal its
// slow path's, at each starting precision. The golden function arguments
// lie next to rounding boundaries, where the fast paths give up and the slow
// paths decide.
#include <cmath>
#include <cstring>

#include "peq_predict/crmath/crmath.hpp"
#include "fuzz_parts.hpp"
#include "golden.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace peq::fuzz {
namespace {

namespace detail = crmath::detail;

struct Function {
    double (*fn)(double);
    double (*slow)(double, int);
};
const Function kFunctions[] = {{crmath::cr_tan, detail::tan_slow},
                               {crmath::cr_sin, detail::sin_slow},
                               {crmath::cr_cos, detail::cos_slow},
                               {crmath::cr_exp10, detail::exp10_slow}};

double from_bits(uint64_t b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}
uint64_t bits_of(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Where the slow paths apply: past the public functions' special cases.
bool slow_applies(int f, double x) {
    const double a = std::fabs(x);
    if (!std::isfinite(x)) return false;
    return f == 3 ? a >= 0x1p-56 && a < 324.0 : a >= 0x1p-27;
}

// The same result, NaN for NaN.
bool same_result(double a, double b) {
    return bits_of(a) == bits_of(b) || (std::isnan(a) && std::isnan(b));
}

void function_case(Input &in) {
    const auto &values = golden().value;
    const GoldenValue &g = values[in.word() % values.size()];
    const uint8_t how = in.byte();
    int f = g.function;
    uint64_t arg = g.arg;
    if (how % 4 == 0) {
        require(same_result(kFunctions[f].fn(from_bits(arg)), from_bits(g.result)),
                "a correctly rounded function differs from the golden value");
    } else if (how % 4 == 3) {
        f = in.byte() % 4;
        arg = in.word64();  // any double at all
    } else {
        arg += static_cast<uint64_t>(in.range(-64, 64));  // a few ulps away
        if (how & 0x80) arg ^= uint64_t{in.word()} << 32 >> (in.byte() % 40);
    }
    const double x = from_bits(arg);
    const double y = kFunctions[f].fn(x);
    if (slow_applies(f, x)) {
        const int stage = in.byte() % detail::kSlowStages;
        require(same_result(y, kFunctions[f].slow(x, stage)),
                "a correctly rounded function differs from its slow path");
    }
}

// Every word of the record but `scale` is what the rule put there; the
// return value is the scale.
void band_case(Input &in) {
    const auto &bands = golden().band;
    const GoldenDesign &g = bands[in.word() % bands.size()];
    peq_band band{g.fc, g.gain, g.q, g.type};
    int32_t rate = g.rate;
    const bool exact = in.chance(96);
    if (!exact) {
        if (in.chance(128)) {
            band.fc = in.near(band.fc), band.gain = in.near(band.gain), band.q = in.near(band.q);
            rate = in.near(rate);
        } else {
            band = peq_band{in.any(), in.any(), in.any(), in.range(-1, 4)};
            rate = in.any();
        }
    }
    peq_coef coef;
    std::memset(&coef, 0x5A, sizeof coef);
    const peq_coef untouched = coef;
    const int32_t result = generate_coef(rate, &band, &coef);
    if (exact) {
        require(std::memcmp(&coef, g.words, sizeof coef) == 0,
                "a band design differs from the golden record");
    }
    switch (band.type) {
        case PEQ_BAND_PEAK:
            require(result == 4 && coef.scale == 4, "a peaking design's scale is not 4");
            break;
        case PEQ_BAND_LOW_SHELF:
        case PEQ_BAND_HIGH_SHELF:
            require(result == 32 && coef.scale == 32, "a shelving design's scale is not 32");
            break;
        default:
            require(result == rate && std::memcmp(&coef, &untouched, sizeof coef) == 0,
                    "generate_coef designed a type it has no design for");
    }
    // The designs themselves, whatever the type says.
    peq_coef direct;
    require(filterdesign_peak(rate, &band, &direct) == 4 && direct.scale == 4,
            "filterdesign_peak's scale");
    require(filterdesign_shelving(rate, &band, &direct) == 32 && direct.scale == 32,
            "filterdesign_shelving's scale");
}

// The crossover's words are Q15, sign-extended from 16 bits.
void crossover_case(Input &in) {
    const auto &xovers = golden().xover;
    const GoldenDesign &g = xovers[in.word() % xovers.size()];
    peq_band band{g.fc, 0, 0, g.type};
    int32_t rate = g.rate;
    const bool exact = in.chance(96);
    if (!exact) {
        band = in.chance(128) ? peq_band{in.near(g.fc), in.any(), in.any(), in.range(2, 4)}
                              : peq_band{in.any(), in.any(), in.any(), in.any()};
        rate = in.chance(128) ? in.near(g.rate) : in.any();
    }
    peq_coef coef;
    require(filterdesign_crossover(rate, &band, &coef) == 2 && coef.scale == 2,
            "the crossover's scale is not 2");
    if (exact)
        require(std::memcmp(&coef, g.words, sizeof coef) == 0,
                "a crossover differs from the golden record");
    for (const int32_t w : {coef.neg_a1, coef.b0, coef.b2, coef.neg_a2, coef.b1})
        require(w >= -32768 && w <= 32767, "a crossover word is outside Q15");
    require(coef.b0 == coef.b2, "the crossover's b0 and b2 differ");
}

}  // namespace

void run_design_ops(Input &in) {
    for (int op = 0; op < 16 && !in.empty(); ++op) {
        switch (in.byte() % 4) {
            case 0:
            case 1:
                function_case(in);
                break;
            case 2:
                band_case(in);
                break;
            default:
                crossover_case(in);
                break;
        }
    }
}

}  // namespace peq::fuzz
