// Fuzz target of the JSON config reader (--config, and the hosts' config
// files): any text is refused with its problems or gives settings whose
// records the library takes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const auto r = peq_settings::read_config(text, "fuzz.json", 44100);
    if (r.ok())
        peq::fuzz::check_accepted(r.settings);
    else
        peq::fuzz::require(!r.errors.front().message.empty(), "an error without a message");
    return 0;
}
