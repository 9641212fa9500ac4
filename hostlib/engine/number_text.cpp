/*
 * Turns option text into a checked double: number_problem reports trouble as a message, and
 * parse_finite throws that message behind the option's name.
 */
#include "number_text.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "errors.hpp"

namespace peq_tool {

std::string number_text(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

std::string number_problem(const std::string &text, double lo, double hi, const std::string &what,
                           double &value) {
    const std::string range =
        "give " + what + " from " + number_text(lo) + " to " + number_text(hi);
    char *end = nullptr;
    // strtod sets errno on a range error but does not clear it, so an older ERANGE would otherwise
    // be taken for this one.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    if (text.empty() || end == text.c_str() || *end != '\0')
        return "'" + text + "' is not a number; " + range;
    // NaN compares false with both limits and would pass the range test below.
    if (std::isnan(value)) return "'" + text + "' is not a number; " + range;
    // ERANGE can also report underflow: 1e-999 comes out near zero and goes on to the limits,
    // while 1e999 is refused here.
    if (!std::isfinite(value) || (errno == ERANGE && std::fabs(value) > 1))
        return "'" + text + "' is out of range; " + range;
    if (value < lo || value > hi) return text + " is out of range; " + range;
    return "";
}

double parse_finite(const std::string &option, const std::string &text, double lo, double hi,
                    const std::string &what) {
    double v;
    const std::string p = number_problem(text, lo, hi, what, v);
    if (!p.empty()) throw UsageError(option + ": " + p);
    return v;
}

}  // namespace peq_tool
