// What the command line is told about names it does not know and values
// that are not numbers.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace peq_tool {

// The candidate nearest to `given` by edit distance, if near enough to be
// a slip (at most a third of its letters), else "".
std::string closest_name(const std::string &given, const std::vector<std::string> &candidates);

// Every numeric option of the app and its commands first checks that its
// value is a number ("'five' is not a number"), before any range check.
void require_numbers(CLI::App &app);

// For an option the command line does not know (`--secne`): "unknown
// option --secne; did you mean --scene?", from the options of the command
// given; "" when every option is known.
std::string unknown_option_hint(CLI::App &app, int argc, char **argv);

}  // namespace peq_tool
