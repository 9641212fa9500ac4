// peq: equalize audio files with the library (at its best, or exactly as
// the device would), see responses, author and check settings.
// Exit status: 0 success, 1 failure, 2 usage, 128 + N for signal N.
#include <CLI/CLI.hpp>
#include <iostream>

#include "cmd_check.hpp"
#include "cmd_demo.hpp"
#include "cmd_design.hpp"
#include "cmd_export.hpp"
#include "cmd_fit.hpp"
#include "cmd_info.hpp"
#include "cmd_process.hpp"
#include "cmd_response.hpp"
#include "cmd_scenes.hpp"
#include "cmd_vectors.hpp"
#include "cmd_verify.hpp"
#include "errors.hpp"
#include "option_names.hpp"
#include "signals.hpp"

namespace {

// `peq proc` names the command it does not know, and the one meant.
void check_command_name(const CLI::App &app, int argc, char **argv) {
    if (argc < 2 || argv[1][0] == '-') return;
    const std::string given = argv[1];
    std::string names, guess;
    std::vector<std::string> all;
    for (const auto *sub : app.get_subcommands([](const CLI::App *) { return true; })) {
        const std::string &name = sub->get_name();
        if (name == given) return;
        names += (names.empty() ? "" : ", ") + name;
        all.push_back(name);
        if (guess.empty() && name.compare(0, given.size(), given) == 0) guess = name;
    }
    if (guess.empty()) guess = peq_tool::closest_name(given, all);
    throw peq_tool::UsageError("unknown command '" + given + "'" +
                               (guess.empty() ? "" : "; did you mean '" + guess + "'?") +
                               " The commands: " + names);
}

}  // namespace

int main(int argc, char **argv) {
    using namespace peq_tool;
    install_termination_handlers();
    CLI::App app{"peq: the bit-exact fixed-point parametric equalizer, on audio files", "peq"};
    app.set_version_flag("--version", std::string(PEQ_TOOL_VERSION));
    app.require_subcommand(1);
    setup_subcommand_process(app);
    setup_subcommand_response(app);
    setup_subcommand_design(app);
    setup_subcommand_scenes(app);
    setup_subcommand_check(app);
    setup_subcommand_info(app);
    setup_subcommand_demo(app);
    setup_subcommand_fit(app);
    setup_subcommand_export(app);
    setup_subcommand_vectors(app);
    setup_subcommand_verify(app);
    require_numbers(app);
    try {
        check_command_name(app, argc, argv);
        app.parse(argc, argv);
    } catch (const CLI::ExtrasError &e) {
        if (const std::string hint = unknown_option_hint(app, argc, argv); !hint.empty()) {
            std::cerr << "error: " << hint << "\n";
            return exit_usage;
        }
        app.exit(e);
        return exit_usage;
    } catch (const CLI::ParseError &e) {
        const int rc = app.exit(e);
        return rc == 0 ? exit_ok : exit_usage;
    } catch (const UsageError &e) {
        std::cerr << "error: " << e.what() << "\n(see peq --help)\n";
        return exit_usage;
    } catch (const std::exception &e) {
        std::cerr << "error: " << e.what() << "\n";
        return exit_failure;
    }
    return exit_ok;
}
