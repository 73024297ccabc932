#pragma once

namespace CLI {
class App;
}

namespace mumblo::cli {

// Each command group adds its subcommands, their options and their callbacks to the tool. A
// callback reports a failure of its work by throwing CommandFailure (cli/CommandFailure.h); bad
// usage is left to the parser.

// `info TALK.mbl`: what a talk holds.
void AddInfoCommand(CLI::App& app);
// `export TALK.mbl OUT`: a talk as MP4 video, GIF or a folder of PNG frames.
void AddExportCommand(CLI::App& app);
// `make -o TALK.mbl --set FIRST SECOND... --sound SOUND.wav` and `draft TALK.mbl`: a talk made in
// one step, and its mouth drafted from its sound.
void AddMakeCommands(CLI::App& app);
// `record -o TALK.mbl --set FIRST SECOND... [--seconds N] [--device NAME]`: a talk made from
// picture sets and the voice from a microphone.
void AddRecordCommand(CLI::App& app);
// `cues`, `retime`, `nudge` and `align`: timing to and from other lip-sync tools, and fixing it.
void AddCueCommands(CLI::App& app);

}  // namespace mumblo::cli
