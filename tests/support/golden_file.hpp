// The design golden file (tests/design/golden/design_golden.txt, written by
// tests/golden/gen_design_golden from GNU MPFR without the library): band
// and crossover records with their six words, window tables, and values of
// the correctly rounded functions at arguments next to rounding boundaries.
// One reader for the design tests and the fuzzer.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace peq::test {

struct GoldenDesign {
    int32_t rate, fc, gain, q, type;  // gain and q are 0 for a crossover
    int32_t words[6];                 // neg_a1 b0 b2 scale neg_a2 b1
};

inline constexpr const char *kGoldenFunctions[] = {"tan", "sin", "cos", "exp10"};

struct GoldenValue {
    int function;          // index into kGoldenFunctions
    uint64_t arg, result;  // IEEE bits
    const char *name() const { return kGoldenFunctions[function]; }
};

struct GoldenFile {
    std::vector<GoldenDesign> band, xover;
    std::vector<std::vector<int32_t>> window;  // N, then w(1)..w(N)
    std::vector<GoldenValue> value;
    bool complete() const {
        return !band.empty() && !xover.empty() && !window.empty() && !value.empty();
    }
};

// Lines of an unknown kind or function are skipped; a missing file gives an
// empty record (see complete()).
inline GoldenFile read_golden_file(const char *path) {
    GoldenFile g;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "band" || kind == "xover") {
            GoldenDesign d{};
            s >> d.rate >> d.fc;
            if (kind == "band") s >> d.gain >> d.q;
            s >> d.type;
            for (int32_t &w : d.words) s >> w;
            (kind == "band" ? g.band : g.xover).push_back(d);
        } else if (kind == "window") {
            std::vector<int32_t> w;
            for (int32_t x; s >> x;) w.push_back(x);
            g.window.push_back(w);
        } else if (kind == "f") {
            std::string name, arg, result;
            s >> name >> arg >> result;
            for (int i = 0; i < 4; ++i)
                if (name == kGoldenFunctions[i])
                    g.value.push_back(
                        {i, std::stoull(arg, nullptr, 16), std::stoull(result, nullptr, 16)});
        }
    }
    return g;
}

}  // namespace peq::test
