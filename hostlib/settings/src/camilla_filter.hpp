// Reading CamillaDSP YAML: the nodes yaml-cpp gives, and one filter of a
// configuration's `filters:` map.
#pragma once

#include <yaml-cpp/yaml.h>

#include <string>
#include <vector>

#include "peq_settings/settings.hpp"

namespace peq_settings::detail {

// A missing key gives a node on which yaml-cpp throws for every question
// but IsDefined: these ask that first.
inline bool is_map(const YAML::Node &n) {
    return n.IsDefined() && n.IsMap();
}
inline bool is_list(const YAML::Node &n) {
    return n.IsDefined() && n.IsSequence();
}
inline bool is_scalar(const YAML::Node &n) {
    return n.IsDefined() && n.IsScalar();
}
// The node's line and column (from 1) in `file`; a missing node has none.
Location yaml_location(const YAML::Node &n, const std::string &file);
// A scalar's text; "" for anything else.
std::string yaml_text(const YAML::Node &n);

struct CamillaFilter {
    enum class Kind { biquad, gain } kind = Kind::biquad;
    Band band;           // a biquad, with its cookbook definition
    double gain_db = 0;  // a gain
};

// Reads filter `name` of the map; false after appending its problems.
bool read_camilla_filter(const std::string &name, const YAML::Node &def, const std::string &file,
                         CamillaFilter &out, std::vector<Diagnostic> &errors,
                         std::vector<Diagnostic> &warnings);

}  // namespace peq_settings::detail
