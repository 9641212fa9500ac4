// Numbers given as text (an option that also takes a word, such as
// --makeup auto, or a keyword argument): NaN, infinities and values out of
// range are errors that name the option and the range.
#pragma once

#include <string>

namespace peq_tool {

// "%g": "40", "-0.5", "1e+06".
std::string number_text(double v);

// "" when `text` is a finite number within [lo, hi] (then in `value`), else
// what is wrong and "give WHAT from LO to HI" (`what` says in which unit).
std::string number_problem(const std::string &text, double lo, double hi, const std::string &what,
                           double &value);

// The number, or UsageError "OPTION: " and the problem.
double parse_finite(const std::string &option, const std::string &text, double lo, double hi,
                    const std::string &what);

}  // namespace peq_tool
