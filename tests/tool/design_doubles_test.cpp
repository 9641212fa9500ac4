// `peq design` prints the doubles the library converts into words.
//
// The C library's tan is not correctly rounded: on x86-64 glibc it differs
// from the library's tan for a few hundred of the 239,999 design arguments
// at 48 kHz (fc from 0.1 Hz to below half the rate in 0.1 Hz steps). A tool
// that designed with std::tan would print, at exactly those arguments,
// doubles the library never used (mostly one unit in the last place away,
// which rarely moves a word). The test finds them by computing and runs the
// installed tool on each, the six kinds of band in turn (and the crossovers
// where the C library's sin or cos differs). The printed doubles
// must be those of the designs written from their definition with MPFR's
// correctly rounded functions (tests/golden/mpfr_design.hpp), to the bit,
// and converted with the record's conversion written out here they must
// give the printed words, which must be the library's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "peq_predict/crmath/crmath.hpp"
#include "mpfr_design.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "tool_support.hpp"

namespace {

using namespace tool_test;

constexpr int kRate = 48000;

// fc in 0.1 Hz where tan((fc x pi / fs) / 10), with the program's pi, comes
// out differently from the C library and from the library's own tan.
const std::vector<int32_t> &tan_arguments() {
    static const std::vector<int32_t> list = [] {
        std::vector<int32_t> out;
        const double P = 3.1415926 / kRate;
        for (int32_t fc = 1; fc < kRate / 2 * 10; ++fc) {
            const double x = (fc * P) / 10.0;
            if (std::tan(x) != peq::crmath::cr_tan(x)) out.push_back(fc);
        }
        return out;
    }();
    return list;
}

// The same for the crossover's sin and cos of ((fc / 10) x 2 pi) / fs.
std::vector<int32_t> sin_cos_arguments() {
    std::vector<int32_t> out;
    for (int32_t fc = 1; fc < kRate / 2 * 10; ++fc) {
        const double w = ((fc / 10.0) * 6.2831852) / kRate;
        if (std::sin(w) != peq::crmath::cr_sin(w) || std::cos(w) != peq::crmath::cr_cos(w))
            out.push_back(fc);
    }
    return out;
}

// The record's conversion: the quotient times 2^31, plus one half,
// truncated toward zero, saturated to 32 bits; a crossover's times 2^15 and
// then only the low 16 bits, sign-extended.
int32_t to_word(double quotient, int bits) {
    const double v = std::ldexp(quotient, bits) + 0.5;
    int32_t w;
    if (std::isnan(v))
        w = 0;
    else if (v >= 2147483648.0)
        w = INT32_MAX;
    else if (v <= -2147483648.0)
        w = INT32_MIN;
    else
        w = static_cast<int32_t>(std::trunc(v));
    return bits == 15 ? static_cast<int16_t>(static_cast<uint16_t>(w & 0xFFFF)) : w;
}

struct Kind {
    const char *type;
    int32_t code;
    double gain_sign;
};
const Kind kKinds[] = {{"peak", PEQ_BAND_PEAK, 1},
                       {"peak", PEQ_BAND_PEAK, -1},
                       {"lowshelf", PEQ_BAND_LOW_SHELF, 1},
                       {"lowshelf", PEQ_BAND_LOW_SHELF, -1},
                       {"highshelf", PEQ_BAND_HIGH_SHELF, 1},
                       {"highshelf", PEQ_BAND_HIGH_SHELF, -1},
                       {"lowpass", PEQ_BAND_LOWPASS, 0},
                       {"highpass", PEQ_BAND_LOWPASS + 1, 0}};
constexpr int kBandKinds = 6;  // the first six: tan arguments; the crossovers: sin and cos
constexpr int kKindCount = sizeof kKinds / sizeof kKinds[0];

// Runs `peq design --json` on every band and checks each answer.
void check_designs(const Kind &kind, const std::vector<peq_band> &bands) {
    const auto dir = scratch();
    const bool crossover = kind.gain_sign == 0;
    std::string script;
    for (const auto &b : bands) {
        char line[200];
        std::snprintf(line, sizeof line, "%s design --json --rate %d --type %s --fc %.1f",
                      tool.c_str(), kRate, kind.type, b.fc / 10.0);
        script += line;
        if (!crossover) {
            std::snprintf(line, sizeof line, " --gain %.1f --q %.1f", b.gain / 10.0, b.q / 10.0);
            script += line;
        }
        script += "; echo @@\n";
    }
    const auto run = shell(script, dir);
    ASSERT_EQ(run.status, 0) << run.err;

    std::istringstream out(run.out);
    std::string doc, line;
    size_t k = 0;
    while (std::getline(out, line)) {
        if (line != "@@") {
            doc += line + "\n";
            continue;
        }
        ASSERT_LT(k, bands.size());
        const peq_band &band = bands[k++];
        const auto j = nlohmann::json::parse(doc);
        doc.clear();
        SCOPED_TRACE(j.dump());
        ASSERT_EQ(j["record"]["fc"], band.fc);
        ASSERT_EQ(j["record"]["gain"], band.gain);

        const auto &d = j["double"];
        const double ff = j["divisors"]["feed_forward"], fb = j["divisors"]["feedback"];
        namespace ref = peq::mpfr_ref;
        const ref::Design want = crossover ? ref::crossover_design(kRate, band.fc, band.type)
                                 : band.type == PEQ_BAND_PEAK
                                     ? ref::peak_design(kRate, band.fc, band.gain, band.q)
                                     : ref::shelf_design(kRate, band.fc, band.gain, band.type);
        const double printed_doubles[8] = {d["b0"], d["b1"], d["b2"], d["a0"],
                                           d["a1"], d["a2"], ff,      fb};
        const double reference[8] = {want.b0, want.b1, want.b2,   want.a0,
                                     want.a1, want.a2, want.d_ff, want.d_fb};
        for (int n = 0; n < 8; ++n) EXPECT_EQ(printed_doubles[n], reference[n]) << "double " << n;

        const int bits = crossover ? 15 : 31;
        const int32_t from_doubles[6] = {to_word(-(d["a1"].get<double>() / fb), bits),
                                         to_word(d["b0"].get<double>() / ff, bits),
                                         to_word(d["b2"].get<double>() / ff, bits),
                                         j["scale"].get<int32_t>(),
                                         to_word(-(d["a2"].get<double>() / fb), bits),
                                         to_word(d["b1"].get<double>() / ff, bits)};
        const auto &w = j["words"];
        const int32_t printed[6] = {w["neg_a1"], w["b0"],     w["b2"],
                                    w["scale"],  w["neg_a2"], w["b1"]};
        peq_coef coef{};
        if (crossover)
            filterdesign_crossover(kRate, &band, &coef);
        else
            generate_coef(kRate, &band, &coef);
        const int32_t library[6] = {coef.neg_a1, coef.b0,     coef.b2,
                                    coef.scale,  coef.neg_a2, coef.b1};
        for (int n = 0; n < 6; ++n) {
            EXPECT_EQ(from_doubles[n], printed[n]) << "word " << n;
            EXPECT_EQ(printed[n], library[n]) << "word " << n;
        }
    }
    EXPECT_EQ(k, bands.size()) << "one design per argument";
}

TEST(DesignDoublesArguments, TheCLibraryDiffersSomewhere) {
    // On a C library whose tan were correctly rounded the list would be
    // empty and the band cases would check nothing.
    const auto &list = tan_arguments();
    // Which arguments differ depends on the C library's variant for the CPU
    // (on x86-64 glibc with FMA: 564, the first at 379.5 Hz).
    if (list.empty())
        GTEST_SKIP() << "the C library's tan equals the correctly rounded one at every argument";
    std::printf("tan: %zu of %d arguments differ at %d Hz, the first at %.1f Hz\n", list.size(),
                kRate / 2 * 10 - 1, kRate, list.front() / 10.0);
}

class DesignDoubles : public testing::TestWithParam<int> {};

// Each band kind takes every sixth tan argument, gains and Qs varying; the
// two crossovers share the first 100 sin and cos arguments.
TEST_P(DesignDoubles, PrintedDoublesAreTheLibrarysAndConvertToItsWords) {
    const Kind &kind = kKinds[GetParam()];
    std::vector<peq_band> bands;
    if (GetParam() < kBandKinds) {
        const auto &list = tan_arguments();
        for (size_t i = static_cast<size_t>(GetParam()); i < list.size(); i += kBandKinds) {
            const int32_t gain =
                static_cast<int32_t>(kind.gain_sign * static_cast<double>(10 + 7 * (i % 16)));
            const int32_t q =
                kind.code == PEQ_BAND_PEAK ? 5 + static_cast<int32_t>(13 * (i % 7)) : 7;
            bands.push_back({list[i], gain, q, kind.code});
        }
    } else {
        const auto list = sin_cos_arguments();
        for (size_t i = static_cast<size_t>(GetParam() - kBandKinds); i < list.size() && i < 100;
             i += 2)
            bands.push_back({list[i], 0, 7, kind.code});
    }
    if (bands.empty())
        GTEST_SKIP() << "no argument where the C library differs from the correctly rounded result";
    check_designs(kind, bands);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DesignDoubles, testing::Range(0, kKindCount), [](const testing::TestParamInfo<int> &p) {
        const Kind &k = kKinds[p.param];
        return std::string(k.type) + (k.gain_sign > 0 ? "_boost" : k.gain_sign < 0 ? "_cut" : "");
    });

}  // namespace
