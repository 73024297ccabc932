#include <CLI/CLI.hpp>
#include <memory>

#include "cli/CommandFailure.h"
#include "cli/Commands.h"
#include "cli/Progress.h"

namespace mumblo::cli {

void AddExportCommand(CLI::App& app) {
    struct Options {
        std::string talk;
        std::string out;
        std::string format;
        int scale = 1;
        ProgressStyle progress = ProgressStyle::Auto;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("export", "Export a talk as video, GIF or PNG frames");
    command->add_option("TALK", options->talk, "The talk file (.mbl)")->required();
    command->add_option("OUT", options->out, "The file or folder to write")->required();
    command->add_option("--format", options->format, "mp4, gif or png (default: from OUT)")
        ->check(CLI::IsMember({"mp4", "gif", "png"}, CLI::ignore_case));
    command->add_option("--scale", options->scale, "Enlarge the pictures N times (1 to 4)")
        ->check(CLI::Range(1, 4));
    AddProgressOption(*command, options->progress);
    command->callback([options] { throw CommandFailure(options->out, "export is not built yet"); });
}

}  // namespace mumblo::cli
