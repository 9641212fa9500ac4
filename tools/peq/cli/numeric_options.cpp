#include "numeric_options.hpp"

#include "errors.hpp"
#include "peq_settings/settings.hpp"

namespace peq_tool {

CLI::Validator finite_in(double lo, double hi, const std::string &what) {
    return CLI::Validator(
        [=](std::string &text) {
            double v;
            return number_problem(text, lo, hi, what, v);
        },
        "FLOAT in [" + number_text(lo) + ", " + number_text(hi) + "]");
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
