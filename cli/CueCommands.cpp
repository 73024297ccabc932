// cues, retime, nudge and align: a talk's timing to and from other lip-sync tools, and fixing it.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "cli/CommandFailure.h"
#include "cli/Commands.h"
#include "cli/SoundOnsets.h"
#include "cli/TalkFiles.h"
#include "core/FileKinds.h"
#include "cues/Align.h"
#include "cues/CueFiles.h"
#include "platform/FileReplacement.h"
#include "platform/RegularFile.h"
#include "talk/TrackEdits.h"

namespace mumblo::cli {

namespace {

constexpr std::size_t kMaxCueFileBytes = 16 * 1024 * 1024;  // far beyond a minute of cues

// Puts `track` into the talk and saves the talk file alone (its sound companion is not touched),
// safely: on any failure the old file stays as it was.
void SaveTrack(Talk& talk, const Track& track, const std::string& path) {
    PutTrack(track, talk);
    SaveTalkFile(talk, path);
}

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Why a file cannot be read, in the tool's words.
std::string CannotRead(const Failure& failure) {
    switch (failure.kind) {
        case ErrorKind::NotFound:
            return "no such file or directory";
        case ErrorKind::NotRegularFile:
            return "not a plain file";
        case ErrorKind::Permission:
            return "permission denied";
        default:
            return "could not be read: " + failure.message;
    }
}

// A whole text file; only regular files, so that a pipe or a device cannot hold the command.
std::string ReadTextFile(const std::string& path) {
    Result<RegularFile> file = RegularFile::openForReading(path);
    if (!file.ok()) {
        throw CommandFailure(path, CannotRead(file.why()));
    }
    if (file.value().size() > kMaxCueFileBytes) {
        throw CommandFailure(path, "too large for a cue file");
    }
    std::string text(file.value().size(), '\0');
    const Result<std::size_t> got = file.value().readAt(text.data(), text.size(), 0);
    if (!got.ok()) {
        throw CommandFailure(path, CannotRead(got.why()));
    }
    text.resize(got.value());  // the file may have shrunk since it was opened
    return text;
}

// Ticks as seconds with two decimals.
std::string Seconds(int ticks) {
    char text[32];
    const int ms = ticks * kTickMs;
    std::snprintf(text, sizeof text, "%d.%02d", ms / 1000, ms % 1000 / 10);
    return text;
}

std::string Ticks(int ticks) {
    return std::to_string(ticks) + (ticks == 1 || ticks == -1 ? " tick" : " ticks");
}

// A shape name must survive the one-line, space-separated cue formats.
void CheckShapeName(const std::string& option, const std::string& name) {
    if (name.empty() ||
        name.find_first_of(std::string(" \t\r\n\v\f\"\\", 8)) != std::string::npos) {
        throw CLI::ValidationError(option, "a shape name is one word without quotes");
    }
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20) {
            throw CLI::ValidationError(option, "a shape name is one word without quotes");
        }
    }
}

void AddCues(CLI::App& app) {
    struct Options {
        std::string talk;
        std::string out;
        std::string format;
        int fps = cues::kDefaultFps;
        std::string closedShape;
        std::string openShape;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command =
        app.add_subcommand("cues", "Write a talk's mouth as cues for other lip-sync tools");
    command->add_option("TALK", options->talk, "The talk file (.mbl)")->required();
    command->add_option("-o,--output", options->out, "The cue file to write (default: stdout)");
    command
        ->add_option("--format", options->format,
                     "tsv (time and shape a line), json (cues with start, end, shape and set) "
                     "or dat (switch data); default: from the output's extension, else tsv")
        ->check(CLI::IsMember({"tsv", "json", "dat"}));
    command
        ->add_option("--fps", options->fps,
                     "Frames per second of switch data (20 gives one frame per tick)")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    command->add_option("--closed-shape", options->closedShape,
                        "Shape written for the first picture (default: X, rest for dat)");
    command->add_option("--open-shape", options->openShape,
                        "Shape written for the second picture (default: C, AI for dat)");
    command->callback([options] {
        for (const auto& [option, name] : {std::pair{"--closed-shape", options->closedShape},
                                           std::pair{"--open-shape", options->openShape}}) {
            if (!name.empty()) {
                CheckShapeName(option, name);
            }
        }
        const cues::CueFormat format = !options->format.empty()
                                           ? *cues::FormatNamed(options->format)
                                           : cues::DetectFormat(options->out, "");
        const std::unique_ptr<Talk> talk = OpenTalk(options->talk);
        const std::string text = cues::WriteCues(
            TrackOfTalk(*talk), {format, options->closedShape, options->openShape, options->fps,
                                 FileNameOf(SoundCompanionPath(options->talk))});
        if (options->out.empty() || options->out == "-") {
            if (const Result<> written = WriteStandardOutput(text); !written.ok()) {
                throw CommandFailure("stdout", written.kind() == ErrorKind::NoSpace
                                                   ? "no space left on device"
                                                   : "cannot be written: " + written.error());
            }
        } else if (const Result<> written = WriteFileReplacing(options->out, text); !written.ok()) {
            throw CommandFailure(options->out, "cannot be written: " + written.error());
        }
    });
}

void AddRetime(CLI::App& app) {
    struct Options {
        std::string talk;
        std::string cueFile;
        std::string format;
        int fps = 0;
        std::string b = "open";
        std::string map;
        int set = 0;
        int minHold = 0;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command =
        app.add_subcommand("retime", "Replace a talk's mouth by the timing of a cue file");
    command->add_option("TALK", options->talk, "The talk file (.mbl), rewritten in place")
        ->required();
    command
        ->add_option("CUES", options->cueFile,
                     "The cue file: tsv, json or switch data (by extension, else by content)")
        ->required();
    command->add_option("--format", options->format, "Read CUES as tsv, json or dat")
        ->check(CLI::IsMember({"tsv", "json", "dat"}));
    command->add_option("--fps", options->fps, "Frames per second of switch data (needed for dat)")
        ->check(CLI::Range(1, 1000));
    command->add_option("--b", options->b, "Picture for the shape B: open or closed (default open)")
        ->check(CLI::IsMember({"open", "closed"}));
    command->add_option("--map", options->map,
                        "A file of more shape names: \"NAME open\" or \"NAME closed\" a line");
    command->add_option("--set", options->set, "Show every tick in this set (1 to 4)")
        ->check(CLI::Range(1, kSetCount));
    command
        ->add_option("--min-hold-ticks", options->minHold,
                     "Hold every open and closed run at least N ticks")
        ->check(CLI::Range(0, kMaxTicks));
    command->callback([options] {
        cues::ShapeMap shapes =
            cues::ShapeMap::Standard(options->b == "closed" ? Picture::First : Picture::Second);
        if (!options->map.empty()) {
            if (const Result<> added = shapes.addFromText(ReadTextFile(options->map));
                !added.ok()) {
                throw CommandFailure(options->map, added.error());
            }
        }
        const std::string text = ReadTextFile(options->cueFile);
        const cues::CueFormat format = !options->format.empty()
                                           ? *cues::FormatNamed(options->format)
                                           : cues::DetectFormat(options->cueFile, text);
        if (format == cues::CueFormat::Dat && options->fps == 0) {
            throw CLI::ValidationError("--fps", "switch data needs --fps, the rate it was made at");
        }
        Result<cues::CueList> list = cues::ReadCues(
            text, format, options->fps > 0 ? std::optional<int>(options->fps) : std::nullopt);
        if (!list.ok()) {
            throw CommandFailure(options->cueFile, list.error());
        }
        Result<cues::Pictures> pictures = cues::PicturesOfCues(list.value(), shapes);
        if (!pictures.ok()) {
            throw CommandFailure(options->cueFile, pictures.error() + " (name it with --map)");
        }
        const std::unique_ptr<Talk> talk = OpenTalk(options->talk);
        if (options->set > 0 && options->set > talk->SetCount.toInt()) {
            Warn(options->talk, "set " + std::to_string(options->set) + " was never captured");
        }
        Track track = Retime(TrackOfTalk(*talk), pictures.value().pictures,
                             options->set > 0 ? std::optional<int>(options->set) : std::nullopt);
        HoldAtLeast(track, options->minHold);
        if (pictures.value().cut) {
            Warn(options->cueFile, "longer than one minute: the talk keeps its first minute");
        }
        SaveTrack(*talk, track, options->talk);
        const int length = static_cast<int>(track.size());
        std::printf("%s: %s (%s s) from %s\n", options->talk.c_str(), Ticks(length).c_str(),
                    Seconds(length).c_str(), options->cueFile.c_str());
    });
}

void AddNudge(CLI::App& app) {
    struct Options {
        std::string talk;
        std::optional<int> ms;
        std::optional<int> ticks;
        int from = 0;
        int to = 0;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand(
        "nudge", "Move a talk's mouth earlier (negative) or later, pictures and sets together");
    command->add_option("TALK", options->talk, "The talk file (.mbl), rewritten in place")
        ->required();
    CLI::Option* ms = command->add_option("--ms", options->ms,
                                          "Milliseconds to move by, rounded to whole 50 ms ticks");
    CLI::Option* ticks = command->add_option("--ticks", options->ticks, "Ticks to move by");
    ms->excludes(ticks);
    command->add_option("--from", options->from, "First tick of the range to move (default 1)")
        ->check(CLI::PositiveNumber);
    command->add_option("--to", options->to, "Last tick of the range to move (default the last)")
        ->check(CLI::PositiveNumber);
    command->footer(
        "Samples moved out of the range are dropped; ticks left free show the first picture of "
        "the nearest remaining sample's set.\n");
    command->callback([options] {
        if (!options->ms && !options->ticks) {
            throw CLI::RequiredError("--ms or --ticks");
        }
        const int shift = options->ticks ? *options->ticks : TicksOfMs(*options->ms);
        const std::unique_ptr<Talk> talk = OpenTalk(options->talk);
        const Track track = TrackOfTalk(*talk);
        const int from = options->from > 0 ? options->from : 1;
        const int to = options->to > 0 ? options->to : static_cast<int>(track.size());
        Result<Track> moved = Nudge(track, shift, from, to);
        if (!moved.ok()) {
            throw CommandFailure(options->talk, moved.error());
        }
        if (moved.value() != track) {
            SaveTrack(*talk, moved.value(), options->talk);
        }
        // In 64 bits: a shift of up to the int range, in ms, does not fit an int.
        const long long movedMs = std::llabs(static_cast<long long>(shift)) * kTickMs;
        std::printf("%s: ticks %d to %d moved %s %s (%lld ms)\n", options->talk.c_str(), from, to,
                    Ticks(std::abs(shift)).c_str(), shift < 0 ? "earlier" : "later", movedMs);
    });
}

void AddAlign(CLI::App& app) {
    struct Options {
        std::string talk;
        bool apply = false;
        bool json = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand(
        "align", "Measure how late the mouth is against the syllables of its own sound");
    command->add_option("TALK", options->talk, "The talk file (.mbl)")->required();
    command->add_flag("--apply", options->apply, "Move the mouth by the delay found");
    command->add_flag("--json", options->json, "Write the result as JSON, for scripts");
    command->footer(
        "The delay is positive when the mouth is late, looked for within 500 ms either way. A "
        "still mouth, a missing companion or a silent sound give no answer (exit status 1).\n");
    command->callback([options] {
        const std::unique_ptr<Talk> talk = OpenTalk(options->talk);
        const Track track = TrackOfTalk(*talk);
        const auto cannotTell = [&](const std::string& why) {
            return CommandFailure(options->talk, "cannot tell the delay: " + why);
        };
        const std::vector<int> openings = OpeningsOf(track);
        if (openings.empty()) {
            throw cannotTell("the mouth never opens");
        }
        const std::string companion = SoundCompanionPath(options->talk);
        Result<std::vector<double>> onsets = SyllableOnsetsOf(companion);
        if (!onsets.ok()) {
            // The decoder's sentence names the sound and says why it cannot be read.
            throw cannotTell(onsets.kind() == ErrorKind::NotFound
                                 ? "there is no sound \"" + onsets.path() + "\""
                                 : onsets.error());
        }
        if (onsets.value().empty()) {
            throw cannotTell("its sound holds no syllables");
        }
        const std::optional<cues::Delay> delay = cues::EstimateDelay(openings, onsets.value());
        if (!delay) {
            throw cannotTell("no shift within 500 ms lays the openings on the syllables");
        }
        if (options->json) {
            std::printf("{\"delay_ms\": %d, \"delay_ticks\": %d, \"confidence\": %.2f}\n",
                        delay->ms(), delay->ticks, delay->confidence);
        } else {
            std::printf("delay: %+d ms (%s), confidence %.2f\n", delay->ms(),
                        Ticks(delay->ticks).c_str(), delay->confidence);
        }
        std::fflush(stdout);
        if (options->apply && delay->ticks != 0) {
            Result<Track> moved = Nudge(track, -delay->ticks, 1, static_cast<int>(track.size()));
            SaveTrack(*talk, moved.value(), options->talk);
            if (!options->json) {
                std::printf("%s: moved %s %s\n", options->talk.c_str(),
                            Ticks(std::abs(delay->ticks)).c_str(),
                            delay->ticks > 0 ? "earlier" : "later");
            }
        }
    });
}

}  // namespace

void AddCueCommands(CLI::App& app) {
    AddCues(app);
    AddRetime(app);
    AddNudge(app);
    AddAlign(app);
}

}  // namespace mumblo::cli
