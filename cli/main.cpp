// mumblo-talk: the command-line tool beside the window. It only wires: every command group adds
// its subcommands (cli/Commands.h), and the exit status says how it went.
#include <CLI/CLI.hpp>
#include <exception>

#include "cli/CommandFailure.h"
#include "cli/Commands.h"
#include "cli/Progress.h"

using namespace mumblo::cli;

int main(int argc, char** argv) {
    CLI::App app{"Shares Mumblo talks and works on them from the command line.", kProgramName};
    app.set_version_flag("--version", std::string(kProgramName) + " " + MUMBLO_VERSION);
    app.require_subcommand(1);
    app.fallthrough(false);

    AddInfoCommand(app);
    AddExportCommand(app);
    AddMakeCommands(app);
    AddCueCommands(app);

    InstallStopHandlers();
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --help, --version
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    } catch (const CommandFailure& e) {
        return ReportFailure(e.what(), e.status());
    } catch (const std::bad_alloc&) {
        return ReportFailure("out of memory");
    } catch (const std::exception& e) {
        return ReportFailure(e.what());
    }
    return kExitSuccess;
}
