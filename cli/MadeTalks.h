#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "core/Result.h"
#include "core/Talk.h"

// What the commands that make a talk in one step share: the output's name, the picture sets and
// the save of the talk with its sound.
namespace mumblo::cli {

// Talk files are named <name>.mbl, their sound <name>.mbs beside them.
extern const CLI::Validator kTalkName;

// The options every command that makes a talk takes: -o TALK.mbl into `out`, and --set FIRST
// SECOND (repeatable, both required) into `pictures`, flattened in order.
void AddMadeTalkOptions(CLI::App& command, std::string& out, std::vector<std::string>& pictures);

// The talk file `out` split into its folder and its name (less ".mbl"). Throws CommandFailure,
// naming `out`, when the name cannot name a talk.
struct TalkPlace {
    std::string folder;
    std::string name;
};
TalkPlace PlaceOfTalk(const std::string& out);

// A talk holding the picture sets `pictures` (FIRST, SECOND, FIRST, SECOND...: at most four sets),
// each captured as the window captures it, and its set count; its track is empty. Throws
// CommandFailure naming the first picture that cannot be loaded.
std::unique_ptr<Talk> CaptureSets(const std::vector<std::string>& pictures);

// Saves the talk and its sound as the window's Save It! does, but asks nothing: a sound that
// cannot be read stops the command before anything is written. Throws CommandFailure naming the
// file at fault as the user named it (by `out`).
void SaveMadeTalk(const Talk& talk, const std::string& out);

// A failure of a save of the talk `out`, worded as SaveMadeTalk words it: the file at fault named
// as the user named it, "cannot be written: <reason>".
[[noreturn]] void ThrowSaveFailure(const Failure& failure, const std::string& out);

}  // namespace mumblo::cli
