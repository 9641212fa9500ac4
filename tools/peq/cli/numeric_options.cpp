#include "numeric_options.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "errors.hpp"
#include "peq_settings/settings.hpp"

namespace peq_tool {

namespace {

std::string number_text(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// "" when fine, else what is wrong.
std::string problem(const std::string &text, double lo, double hi, const std::string &what,
                    double &value) {
    const std::string range =
        "give " + what + " from " + number_text(lo) + " to " + number_text(hi);
    char *end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    if (text.empty() || end == text.c_str() || *end != '\0')
        return "'" + text + "' is not a number; " + range;
    if (std::isnan(value)) return "'" + text + "' is not a number; " + range;
    if (!std::isfinite(value) || (errno == ERANGE && std::fabs(value) > 1))
        return "'" + text + "' is out of range; " + range;
    if (value < lo || value > hi) return text + " is out of range; " + range;
    return "";
}

}  // namespace

CLI::Validator finite_in(double lo, double hi, const std::string &what) {
    return CLI::Validator(
        [=](std::string &text) {
            double v;
            return problem(text, lo, hi, what, v);
        },
        "FLOAT in [" + number_text(lo) + ", " + number_text(hi) + "]");
}

double parse_finite(const std::string &option, const std::string &text, double lo, double hi,
                    const std::string &what) {
    double v;
    const std::string p = problem(text, lo, hi, what, v);
    if (!p.empty()) throw UsageError(option + ": " + p);
    return v;
}

CLI::Validator sample_rate_range() {
    namespace lim = peq_settings::limits;
    return CLI::Range(lim::min_sample_rate, lim::max_sample_rate);
}

CLI::Validator max_updates_value() {
    return CLI::Validator(
        [](std::string &text) -> std::string {
            long long v = 0;
            if (!CLI::detail::lexical_cast(text, v)) return "'" + text + "' is not a whole number";
            const std::string p = peq_settings::max_updates_problem(v);
            return p;
        },
        "{" + std::to_string(peq_settings::limits::max_updates_low) + ", " +
            std::to_string(PEQ_MAX_UPDATES_MIN) + " - " +
            std::to_string(peq_settings::limits::max_updates_high) + "}");
}

std::string with_default(const std::string &text, long long value) {
    return text + " (default " + std::to_string(value) + ")";
}

}  // namespace peq_tool
