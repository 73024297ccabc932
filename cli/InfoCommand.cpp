#include <CLI/CLI.hpp>
#include <memory>

#include "cli/CommandFailure.h"
#include "cli/Commands.h"
#include "talkfile/TalkFile.h"

namespace mumblo::cli {

void AddInfoCommand(CLI::App& app) {
    struct Options {
        std::string talk;
        bool json = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("info", "Show what a talk holds");
    command->add_option("TALK", options->talk, "The talk file (.mbl)")->required();
    command->add_flag("--json", options->json, "Write it as JSON, for scripts");
    command->callback([options] {
        auto state = std::make_unique<AppState>();
        if (const auto failure = ReadTalkFile(*state, options->talk)) {
            throw CommandFailure(*failure);
        }
    });
}

}  // namespace mumblo::cli
