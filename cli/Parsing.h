#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <utility>
#include <vector>

namespace mumblo::cli {

// The command line's own wording. A refused value is worded "<option> must be <what it takes>"
// (main() joins the option and the reason that CLI11 keeps apart).

// "draft or closed", "auto, json or none".
std::string Alternatives(const std::vector<std::string>& names);

// An option that takes one of `choices` by name (any case), stored as its value in `target`; its
// first choice's name is shown as the default unless `target` starts as another.
template <class T>
CLI::Option* AddChoice(CLI::App& command, const std::string& name, T& target,
                       std::vector<std::pair<std::string, T>> choices, const std::string& help) {
    std::vector<std::string> names;
    std::string shown;
    for (const auto& [choice, value] : choices) {
        names.push_back(choice);
        if (value == target && shown.empty()) {
            shown = choice;
        }
    }
    std::string typeName;
    for (const std::string& choiceName : names) {
        typeName += (typeName.empty() ? "" : "|") + choiceName;
    }
    const std::string must = "must be " + Alternatives(names);
    CLI::Option* option = command.add_option_function<std::string>(
        name,
        [&target, choices](const std::string& given) {
            for (const auto& [choice, value] : choices) {
                if (CLI::detail::to_lower(given) == choice) {
                    target = value;
                }
            }
        },
        help);
    option
        ->check(CLI::Validator(
            [names, must](std::string& given) {
                for (const std::string& choice : names) {
                    if (CLI::detail::to_lower(given) == choice) {
                        return std::string();
                    }
                }
                return must;
            },
            ""))
        ->type_name(typeName)
        ->default_str(shown);
    return option;
}

// A whole number from `lowest` to `highest`: "must be a whole number from 1 to 4".
CLI::Validator WholeNumberIn(long long lowest, long long highest);
// A whole number of at least `lowest`: "must be a whole number from 1 up".
CLI::Validator WholeNumberFrom(long long lowest);
// Any whole number that fits an int: "must be a whole number".
CLI::Validator WholeNumber();
// A number (fractions allowed) from `lowest` to `highest`: "must be a number from 0.5 to 40".
CLI::Validator NumberIn(double lowest, double highest);

// The subcommand names of `app` (help included), in the order they were added.
std::vector<std::string> CommandNames(const CLI::App& app);
// The name among `names` nearest to `given` by edit distance, when it is near enough to be a slip
// (at most a third of its letters, and at least one, differ); empty otherwise.
std::string NearestName(const std::string& given, const std::vector<std::string>& names);

// The one line of a usage error: `reason` worded in the tool's style, then the pointer to the help
// of `command` ("Run 'mumblo-talk export --help'"; the tool's own help when empty).
std::string UsageLine(const std::string& reason, const std::string& command);

// A parser's message in the tool's style: "--x: must be ..." becomes "--x must be ...", and the
// first letter is made small.
std::string WordedParseError(const std::string& message);

}  // namespace mumblo::cli
