// Numbers from the command line: NaN, infinities and values out of range
// are errors that name the option, for every floating-point option.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "number_text.hpp"

namespace peq_tool {

// A CLI11 check: the text is a finite number within [lo, hi] (`what` says
// in which unit, for the message).
CLI::Validator finite_in(double lo, double hi, const std::string &what);

// The same for a value read by hand: parse_finite (number_text.hpp).

// --rate: a sampling rate the tool takes (1000 to 768000 Hz).
CLI::Validator sample_rate_range();
// --max-updates: -1 (the whole sweep at once) or 1 to 80.
CLI::Validator max_updates_value();
// "TEXT (default VALUE)", for option descriptions.
std::string with_default(const std::string &text, long long value);

}  // namespace peq_tool
