// Fuzz target of the target-curve reader (`peq fit`: AutoEQ's GraphicEQ
// line, CSV, REW text): any text is refused with its problems or gives a
// curve of finite points in rising frequency; short curves are fitted too.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "peq_settings/target.hpp"
#include "settings_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    peq_settings::TargetCurve curve;
    std::vector<peq_settings::Diagnostic> errors;
    if (!peq_settings::parse_target(text, "fuzz.txt", curve, errors)) {
        peq::fuzz::require(!errors.empty(), "a curve refused without a message");
        return 0;
    }
    peq::fuzz::require(curve.freq_hz.size() >= 2 && curve.freq_hz.size() == curve.gain_db.size(),
                       "a curve too short");
    for (size_t i = 0; i < curve.freq_hz.size(); ++i) {
        peq::fuzz::require(std::isfinite(curve.freq_hz[i]) && std::isfinite(curve.gain_db[i]),
                           "a point not finite");
        if (i > 0)
            peq::fuzz::require(curve.freq_hz[i] > curve.freq_hz[i - 1], "frequencies not rising");
    }
    // The fit searches for long: only a few curves per input size.
    if (curve.freq_hz.size() <= 8) {
        const auto fit = peq_settings::fit_target([&](double f) { return curve.at(f); }, 3, 48000);
        peq::fuzz::require(fit.bands.size() <= 3, "more bands than asked for");
    }
    return 0;
}
