// Range checks and rounding notes shared by the two readers.
#pragma once

#include <vector>

#include "peq_settings/settings.hpp"

namespace peq_settings::detail {

// Where each field of a band was written; the type's location also stands
// for the band as a whole.
struct BandPlaces {
    Location type, freq, gain, q;
};

// Appends the problems of one band: values out of range are errors, values
// the record's units change noticeably and ignored shelf Qs are warnings.
void check_band(const Band &band, bool q_given, const BandPlaces &at,
                std::vector<Diagnostic> &errors, std::vector<Diagnostic> &warnings);

// A value out of range is an error; one the gain stage clamps or moves by
// 0.05 dB or more goes to `moved`. An import's preamp (`preamp`) is
// delivered as written after the library, so there the device's level is
// only noted.
void check_master_gain(double db, const Location &at, std::vector<Diagnostic> &errors,
                       std::vector<Diagnostic> &moved, bool preamp = false);

using peq_settings::format_db;
std::string format_number(double value, int decimals);

}  // namespace peq_settings::detail
