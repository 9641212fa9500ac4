// The export formats' writers, each in its own file, and what they share
// with the Equalizer APO and CamillaDSP text (export_text.cpp).
#pragma once

#include <string>
#include <vector>

#include "peq_settings/export.hpp"

namespace peq_settings {

// printf of one number.
std::string fmt(const char *format, double value);
// A band's cookbook values at the precision the text formats print.
CookbookFilter printed(const peq_band &band, int rate);

// A filter-chain drop-in running the LV2 plug-in, one mono instance per
// channel with that channel's bands (export_pipewire.cpp).
Exported pipewire_export(const Settings &settings, int channels,
                         const std::vector<RecordGroup> &groups);
// An EasyEffects output preset: its equalizer in APO mode, left and right
// (export_easyeffects.cpp).
std::string easyeffects_text(const Settings &settings, int rate,
                             const std::vector<RecordGroup> &groups);
// miniDSP biquad text of the coefficient words at `rate` (export_minidsp.cpp).
Exported minidsp_export(const Settings &settings, int rate, const std::vector<RecordGroup> &groups);

}  // namespace peq_settings
