// Fuzz target of the tool's script reader (--script): any file is refused
// with its problems or gives events whose times are frames from 0 at every
// rate and frame length, and whose inline configs convert at another rate.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "errors.hpp"
#include "script.hpp"
#include "settings_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = peq::fuzz::put_file(
        "script.json", std::string_view(reinterpret_cast<const char *>(data), size));
    peq_tool::Script script;
    try {
        std::vector<std::string> warnings;
        script = peq_tool::read_script(path, warnings, 48000);
    } catch (const peq_tool::Failure &) {
        return 0;
    }
    for (const auto &e : script.events) {
        for (int rate :
             {peq_settings::limits::min_sample_rate, peq_settings::limits::max_sample_rate})
            for (int frame_len : {1, 1024})
                peq::fuzz::require(e.frame_at(rate, frame_len) >= 0,
                                   "an event before the first frame");
        if (e.config) peq::fuzz::check_accepted(*e.config);
    }
    std::vector<peq_settings::Diagnostic> errors;
    const auto at_44k = peq_tool::script_at_rate(script, 44100, errors);
    peq::fuzz::require(at_44k.events.size() == script.events.size(),
                       "events lost in the conversion");
    return 0;
}
