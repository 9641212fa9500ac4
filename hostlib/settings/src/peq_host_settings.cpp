// The hosts read their settings files with the tool's settings library, so
// that they and the tool accept exactly the same schema and turn it into the
// same record.
#include "peq_host_settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef PEQ_HOST_HAVE_SETTINGS
#include "peq_settings/settings.hpp"
#endif

namespace {

char *dup(const std::string &s) {
    char *p = static_cast<char *>(std::malloc(s.size() + 1));
    if (p) std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

}  // namespace

extern "C" int peq_host_settings_supported(void) {
#ifdef PEQ_HOST_HAVE_SETTINGS
    return 1;
#else
    return 0;
#endif
}

extern "C" char *peq_host_settings_read(const char *path, peq_frame_params *out, char **warnings) {
    *warnings = nullptr;
#ifdef PEQ_HOST_HAVE_SETTINGS
    // Nothing may leave this function as an exception: the caller is C.
    try {
        const auto r = peq_settings::read_settings_file(path, peq_settings::FileKind::config);
        const std::string text = peq_settings::bounded_list(
            peq_settings::diagnostic_lines(r.warnings), "\n", "warnings");
        if (!text.empty()) *warnings = dup(text.substr(1));
        if (!r.ok()) {
            return dup(peq_settings::bounded_list(peq_settings::diagnostic_lines(r.errors), "\n",
                                                  "problems")
                           .substr(1));
        }
        // The device's stream: custom gains as written, also in zero-phase
        // mode. The master gain within the property's range.
        peq_frame_params rec = peq_settings::to_record(r.settings, PEQ_MAX_CHANNELS);
        rec.master_gain =
            std::clamp<int32_t>(rec.master_gain, PEQ_MASTER_GAIN_MIN, PEQ_MASTER_GAIN_MAX);
        *out = rec;
        return nullptr;
    } catch (const std::exception &e) {
        return dup(std::string(path) + ": " + e.what());
    } catch (...) {
        return dup(std::string(path) + ": the settings could not be read");
    }
#else
    (void)out;
    return dup(std::string(path) +
               ": this build of the element has no settings support (it was configured without "
               "nlohmann-json)");
#endif
}
