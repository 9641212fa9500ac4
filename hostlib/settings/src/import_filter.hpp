// One Filter line of Equalizer APO, AutoEQ or REW text, read into a band
// with its cookbook definition.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "peq_settings/settings.hpp"

namespace peq_settings::detail {

struct Token {
    std::string text;
    int column;  // from 1
};

// Blank-separated tokens of line[from..].
std::vector<Token> tokens(std::string_view line, size_t from);
std::string upper(std::string s);
std::string trim(std::string_view s);
// A number with '.' or ',' as the decimal mark, finite.
bool parse_number(std::string text, double &out);

// Equalizer APO's shelf rules: the slope S of a shelf given neither a Q nor
// a slope; the S of a shelf given a Q at a gain; the midpoint of an LS or
// HS shelf given by its corner (Fc) and S, in plain Hz.
inline constexpr double apo_default_shelf_slope = 0.9;
double apo_shelf_slope(double q, double gain_db);
double apo_shelf_midpoint(double corner_hz, double gain_db, double slope, bool low);
// REW's thousands separator as Equalizer APO reads it: a frequency of five
// or more characters, no exponent, whose '.' (or ',') stands fourth from
// the end ("1.234") is in thousands.
bool rew_thousands(const std::string &number_text);

enum class FilterLine { band, skipped, failed };

// Reads the tokens after "Filter n:" (ON|OFF, type, parameters). `at` gives
// the location of a column of the line. A band's `where` is its frequency.
FilterLine read_filter(const std::vector<Token> &t, int head_column,
                       const std::function<Location(int)> &at, Band &out,
                       std::vector<Diagnostic> &errors, std::vector<Diagnostic> &warnings,
                       std::vector<Diagnostic> &notes);

}  // namespace peq_settings::detail
