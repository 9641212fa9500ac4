// Fuzz target of the CamillaDSP reader on both of its paths: the input as
// YAML (yaml-cpp, the host's) and as the JSON of a document parsed
// elsewhere (the page's). Either is refused with its problems or gives
// settings whose records the library takes; aliases and nesting stay
// within the document's bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    for (const auto &r : {peq_settings::read_camilladsp(text, "fuzz.yml", 44100),
                          peq_settings::read_camilladsp_json(text, "fuzz.yml", 44100)}) {
        if (r.ok())
            peq::fuzz::check_accepted(r.settings);
        else
            peq::fuzz::require(!r.errors.front().message.empty(), "an error without a message");
    }
    return 0;
}
