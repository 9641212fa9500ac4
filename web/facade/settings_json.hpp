// Settings as the config JSON the settings library reads (read_config):
// after an import, the page holds the fitted record values as a config of
// library bands, with the fit reports beside it.
#pragma once

#include <nlohmann/json.hpp>

#include "peq_settings/settings.hpp"

namespace peq_web {

// The config of the settings' record values ("definition": "library").
nlohmann::json config_of(const peq_settings::Settings &settings);

// A reader's diagnostics as [{line, json_path, message, text}], for the
// page to show each beside the band it concerns.
nlohmann::json diagnostics_json(const std::vector<peq_settings::Diagnostic> &list);

// Per group, per band: the source line of each band (0 when none), its
// residual in dB (negative when nothing was fitted), and the file's text.
nlohmann::json band_origins(const peq_settings::Settings &settings);

}  // namespace peq_web
