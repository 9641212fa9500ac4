// CamillaDSP YAML text in a build without yaml-cpp (the WebAssembly one):
// the file is refused with the reason, never read as Equalizer APO text.
// There the YAML comes parsed, through read_camilladsp_json.
#include "peq_settings/settings.hpp"

namespace peq_settings {

Result read_camilladsp(std::string_view, const std::string &file, int,
                       std::optional<double> max_error_db) {
    Result r;
    r.settings.source = file;
    r.settings.max_error_db = max_error_db;
    r.errors.push_back({Location{file, 0, 0, {}},
                        "CamillaDSP YAML cannot be read as text in this build (it has no "
                        "yaml-cpp): parse it to JSON first (read_camilladsp_json), or convert the "
                        "file with the peq tool (peq export FILE --format apo) and import that"});
    return r;
}

}  // namespace peq_settings
