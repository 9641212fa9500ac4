// One filter of a CamillaDSP configuration's `filters:` map, read from its
// parsed document (document.hpp).
#pragma once

#include <string>
#include <vector>

#include "document.hpp"
#include "peq_settings/settings.hpp"

namespace peq_settings::detail {

struct CamillaFilter {
    enum class Kind { biquad, gain } kind = Kind::biquad;
    Band band;           // a biquad, with its cookbook definition
    double gain_db = 0;  // a gain
};

// Reads filter `name` of the map; false after appending its problems.
bool read_camilla_filter(const std::string &name, const DocNode &def, const std::string &file,
                         CamillaFilter &out, std::vector<Diagnostic> &errors,
                         std::vector<Diagnostic> &warnings);

}  // namespace peq_settings::detail
