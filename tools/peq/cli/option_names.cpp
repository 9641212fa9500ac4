#include "option_names.hpp"

#include <algorithm>
#include <cstdlib>

namespace peq_tool {

namespace {

size_t edit_distance(const std::string &a, const std::string &b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "INT", "UINT" or "FLOAT" for an option of that type, from CLI11's name
// of its type (validator descriptions follow a colon).
std::string base_type(const CLI::Option &o) {
    const std::string t = o.get_type_name();
    return t.substr(0, t.find(':'));
}

void options_of(CLI::App &app, std::vector<std::string> &names) {
    for (const CLI::Option *o : app.get_options())
        for (const auto &l : o->get_lnames()) names.push_back("--" + l);
}

}  // namespace

std::string closest_name(const std::string &given, const std::vector<std::string> &candidates) {
    std::string best;
    size_t best_distance = given.size() / 3 + 1;
    for (const auto &c : candidates)
        if (const size_t d = edit_distance(given, c); d < best_distance)
            best = c, best_distance = d;
    return best;
}

void require_numbers(CLI::App &app) {
    for (CLI::Option *o : app.get_options()) {
        const std::string type = base_type(*o);
        if (type != "INT" && type != "UINT" && type != "FLOAT") continue;
        // finite_in says it already, with the range.
        if (o->get_type_name().find(":FLOAT in [") != std::string::npos) continue;
        const bool whole = type != "FLOAT";
        o->transform(CLI::Validator(
            [whole](std::string &text) -> std::string {
                const char *s = text.c_str();
                char *end = nullptr;
                (void)std::strtod(s, &end);
                if (text.empty() || end == s || *end != '\0')
                    return "'" + text + "' is not a number";
                (void)std::strtoll(s, &end, 10);
                if (whole && *end != '\0') return "'" + text + "' is not a whole number";
                return "";
            },
            ""));
    }
    for (CLI::App *sub : app.get_subcommands([](CLI::App *) { return true; }))
        require_numbers(*sub);
}

std::string unknown_option_hint(CLI::App &app, int argc, char **argv) {
    CLI::App *command = &app;
    std::vector<std::string> names;
    options_of(app, names);
    if (argc > 1 && argv[1][0] != '-') {
        try {
            command = app.get_subcommand(argv[1]);
            options_of(*command, names);
        } catch (const CLI::OptionNotFound &) {
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) continue;
        const std::string name = arg.substr(0, arg.find('='));
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        const std::string guess = closest_name(name, names);
        return "unknown option " + name + (guess.empty() ? "" : "; did you mean " + guess + "?") +
               " (see peq " + (command == &app ? "" : command->get_name() + " ") + "--help)";
    }
    return "";
}

}  // namespace peq_tool
