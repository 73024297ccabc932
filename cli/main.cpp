// mumblo-talk: the command-line tool beside the window. It only wires: every command group adds
// its subcommands (cli/Commands.h), and the exit status says how it went.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>
#include <iostream>

#include "cli/CommandFailure.h"
#include "cli/Commands.h"
#include "cli/Parsing.h"
#include "cli/Progress.h"

using namespace mumblo::cli;

namespace {

// The subcommand named on the command line, for the pointer to its help; empty when none was.
std::string CommandGiven(const CLI::App& app) {
    const std::vector<CLI::App*> given = app.get_subcommands();
    return given.empty() ? std::string() : given.front()->get_name();
}

int UsageFailure(const std::string& reason, const std::string& command) {
    return ReportFailure(UsageLine(reason, command), kExitUsage);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Shares Mumblo talks and works on them from the command line.", kProgramName};
    app.set_version_flag("--version", std::string(kProgramName) + " " + MUMBLO_VERSION);
    app.require_subcommand(1);
    app.fallthrough(false);

    AddInfoCommand(app);
    AddExportCommand(app);
    AddMakeCommands(app);
    AddRecordCommand(app);
    AddCueCommands(app);

    // `help COMMAND`: the same page as `COMMAND --help`.
    std::string helpTopic;
    CLI::App* help = app.add_subcommand("help", "Show the help of a command");
    help->add_option("COMMAND", helpTopic, "The command");
    help->callback([&app, &helpTopic] {
        if (helpTopic.empty()) {
            // Through the formatter: App::help() would show the help of `help` itself, the
            // command being run.
            std::cout << app.get_formatter()->make_help(&app, kProgramName,
                                                        CLI::AppFormatMode::Normal)
                      << std::flush;
            return;
        }
        std::cout << app.get_subcommand(helpTopic)->help(kProgramName) << std::flush;
    });

    // A command name that is not one is said so before the parser, which would only ask for one.
    const std::vector<std::string> names = CommandNames(app);
    const auto unknown = [&names](const std::string& given) {
        return std::find(names.begin(), names.end(), given) == names.end();
    };
    for (int at = 1; at < argc && at <= 2; ++at) {
        const std::string given = argv[at];
        if (given.empty() || given[0] == '-') {
            break;
        }
        if (unknown(given)) {
            const std::string nearest = NearestName(given, names);
            return UsageFailure("there is no command \"" + given + "\"" +
                                    (nearest.empty() ? "" : "; did you mean " + nearest + "?"),
                                "");
        }
        if (given != "help") {
            break;
        }
    }

    InstallStopHandlers();
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --help, --version
    } catch (const CLI::ParseError& e) {
        if (argc == 1) {
            return UsageFailure("a command is needed: " + Alternatives(names), "");
        }
        return UsageFailure(WordedParseError(e.what()), CommandGiven(app));
    } catch (const CommandFailure& e) {
        if (e.status() == kExitUsage) {
            return UsageFailure(e.what(), CommandGiven(app));
        }
        return ReportFailure(e.what(), e.status());
    } catch (const std::bad_alloc&) {
        return ReportFailure("out of memory");
    } catch (const std::exception& e) {
        return ReportFailure(e.what());
    }
    return kExitSuccess;
}
