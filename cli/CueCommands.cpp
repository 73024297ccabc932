// cues, retime, nudge and align: a talk's timing to and from other lip-sync tools, and fixing it.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "cli/CommandFailure.h"
#include "cli/Commands.h"
#include "cli/Parsing.h"
#include "cli/Progress.h"
#include "cli/SoundOnsets.h"
#include "cli/TalkFiles.h"
#include "core/FileKinds.h"
#include "cues/Align.h"
#include "cues/CueFiles.h"
#include "cues/TextLines.h"
#include "platform/FileReplacement.h"
#include "platform/RegularFile.h"
#include "platform/Terminal.h"
#include "talk/TrackEdits.h"

namespace mumblo::cli {

namespace {

// ReadTextFile refuses a regular file whose size is greater than this before reading a byte, so a
// file of exactly 16,777,216 bytes passes and one more byte is refused.
constexpr std::size_t kMaxCueFileBytes = 16 * 1024 * 1024;  // far beyond a minute of cues

// Puts `track` into the talk and saves the talk file alone (its sound companion is not touched),
// safely: on any failure the old file stays as it was.
void SaveTrack(Talk& talk, const Track& track, const std::string& path) {
    // The track goes into the talk in memory first, because SaveTalkFile writes whatever the talk
    // holds.
    PutTrack(track, talk);
    SaveTalkFile(talk, path);
}

// Only '/' counts as a separator: "a/b/talk.mbs" gives "talk.mbs", and a path without a slash
// comes back whole.
std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A whole text file, or the standard input for "-". Only regular files are opened, so that a pipe
// or a device named as a file cannot hold the command. What is not text is refused without being
// quoted.
std::string ReadTextFile(const std::string& path, const std::string& what) {
    std::string text;
    if (path == "-") {
        Result<std::string> got = ReadStandardInput(kMaxCueFileBytes, StopRequested);
        if (!got.ok()) {
            // A cancelled read, or a stop asked for while reading, is reported as stopped before
            // any other kind is looked at, so an interrupted pipe never reads as an unreadable
            // one.
            if (got.kind() == ErrorKind::Cancelled || StopRequested()) {
                throw CommandFailure("standard input", "stopped; nothing was changed");
            }
            throw CommandFailure("standard input", got.kind() == ErrorKind::TooLarge
                                                       ? "too large for " + what
                                                       : CannotRead(got.why()));
        }
        text = std::move(got.value());
    } else {
        Result<RegularFile> file = RegularFile::openForReading(path);
        if (!file.ok()) {
            throw CommandFailure(path, CannotRead(file.why()));
        }
        // The size is checked before the buffer is allocated, so an oversized file costs no
        // memory.
        if (file.value().size() > kMaxCueFileBytes) {
            throw CommandFailure(path, "too large for " + what);
        }
        // The buffer is sized to the file, and the whole file is read from offset 0 in one call.
        text.assign(file.value().size(), '\0');
        const Result<std::size_t> got = file.value().readAt(text.data(), text.size(), 0);
        if (!got.ok()) {
            throw CommandFailure(path, CannotRead(got.why()));
        }
        text.resize(got.value());  // the file may have shrunk since it was opened
    }
    if (!cues::IsText(text)) {
        // Messages name "-" as standard input, matching the name retime uses for the cue file.
        throw CommandFailure(path == "-" ? std::string("standard input") : path,
                             "not " + what + ": it is not text");
    }
    return text;
}

// Ticks as seconds with two decimals.
std::string Seconds(int ticks) {
    char text[32];
    // The milliseconds are printed truncated to hundredths. If kTickMs is 50, 1,200 ticks are
    // 60,000 ms and print as "60.00", and 3 ticks print as "0.15".
    const int ms = ticks * kTickMs;
    std::snprintf(text, sizeof text, "%d.%02d", ms / 1000, ms % 1000 / 10);
    return text;
}

std::string Ticks(long long ticks) {
    return Counted(ticks, "tick", "ticks");
}

// --format tsv|json|dat.
void AddFormatOption(CLI::App& command, std::string& format, const std::string& help) {
    // Each name maps to itself, and an absent option leaves the string empty, which the callbacks
    // take as "detect the format".
    AddChoice(command, "--format", format, {{"tsv", "tsv"}, {"json", "json"}, {"dat", "dat"}},
              help);
}

// A shape name must survive the one-line, space-separated cue formats.
void CheckShapeName(const std::string& option, const std::string& name) {
    // An empty name is refused, as is any whitespace, double quote or backslash; the length 8
    // counts the eight characters of the literal.
    if (name.empty() ||
        name.find_first_of(std::string(" \t\r\n\v\f\"\\", 8)) != std::string::npos) {
        throw CLI::ValidationError(option, "must be one word without quotes");
    }
    // Every other control byte below 0x20 is refused too, such as escape; bytes from 0x20 up,
    // including 0x7F and UTF-8, pass.
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20) {
            throw CLI::ValidationError(option, "must be one word without quotes");
        }
    }
}

// The options live in a shared_ptr because CLI11 writes the parsed values into these fields after
// AddCues has returned, and the callback, which captures the pointer, reads them then.
void AddCues(CLI::App& app) {
    struct Options {
        std::string talk;
        std::string out;
        std::string format;
        int fps = cues::kDefaultFps;
        std::string closedShape;
        std::string openShape;
    };
    // The same shared storage keeps the fields alive for as long as the parser and the callback
    // hold the pointer.
    auto options = std::make_shared<Options>();
    CLI::App* command =
        app.add_subcommand("cues", "Write a talk's mouth as cues for other lip-sync tools");
    command->add_option("TALK", options->talk, "The talk file (.mbl)")->required();
    command->add_option("-o,--output", options->out, "The cue file to write (default: stdout)");
    AddFormatOption(*command, options->format,
                    "tsv (time and shape a line), json (cues with start, end, shape and set) or "
                    "dat (switch data); default: from the output's extension, else tsv");
    command
        ->add_option("--fps", options->fps,
                     "Frames per second of switch data (20 gives one frame per tick)")
        ->check(WholeNumberIn(1, 1000))
        ->capture_default_str();
    command->add_option("--closed-shape", options->closedShape,
                        "Shape written for the first picture (default: X, rest for dat)");
    command->add_option("--open-shape", options->openShape,
                        "Shape written for the second picture (default: C, AI for dat)");
    command->callback([options] {
        // Only names that were given are checked; an empty one leaves the writer's default shape.
        for (const auto& [option, name] : {std::pair{"--closed-shape", options->closedShape},
                                           std::pair{"--open-shape", options->openShape}}) {
            if (!name.empty()) {
                CheckShapeName(option, name);
            }
        }
        // An explicit --format wins. Otherwise detection gets the output path and no content,
        // since the cues have not been written yet.
        const cues::CueFormat format = !options->format.empty()
                                           ? *cues::FormatNamed(options->format)
                                           : cues::DetectFormat(options->out, "");
        // The talk is opened only after the options are checked, so a bad shape name fails before
        // any file is read.
        const std::unique_ptr<Talk> talk = OpenTalk(options->talk);
        // The writer receives the sound companion's file name, not its full path.
        const std::string text = cues::WriteCues(
            TrackOfTalk(*talk), {format, options->closedShape, options->openShape, options->fps,
                                 FileNameOf(SoundCompanionPath(options->talk))});
        // An absent output and "-" both mean standard output.
        if (options->out.empty() || options->out == "-") {
            if (const Result<> written = WriteStandardOutput(text); !written.ok()) {
                throw CommandFailure("standard output",
                                     "cannot be written: " + Lowered(written.error()));
            }
        } else if (const Result<> written = WriteFileReplacing(options->out, text); !written.ok()) {
            throw CommandFailure(options->out, "cannot be written: " + Lowered(written.error()));
        }
    });
}

void AddRetime(CLI::App& app) {
    struct Options {
        std::string talk;
        std::string cueFile;
        std::string format;
        // The check allows only 1 to 1000, so 0 can only mean that --fps was not given.
        int fps = 0;
        // By default the shape B shows the second picture, which the --b choice calls open.
        Picture b = Picture::Second;
        std::string map;
        // 0 means that no --set was given, so the track's own sets are passed on unchanged as
        // nullopt.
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
                     "The cue file: tsv, json or switch data (by extension, else by content); "
                     "- reads it from standard input")
        ->required();
    AddFormatOption(*command, options->format, "Read CUES as tsv, json or dat");
    command->add_option("--fps", options->fps, "Frames per second of switch data (needed for dat)")
        ->check(WholeNumberIn(1, 1000));
    AddChoice(*command, "--b", options->b, {{"open", Picture::Second}, {"closed", Picture::First}},
              "Picture for the shape B");
    command->add_option("--map", options->map,
                        "A file of more shape names: \"NAME open\" or \"NAME closed\" a line");
    command
        ->add_option("--set", options->set,
                     "Show every tick in this set (1 to 4; a set the talk has captured)")
        ->check(WholeNumberIn(1, kSetCount));
    command
        ->add_option("--min-hold-ticks", options->minHold,
                     "Hold every open and closed run at least N ticks")
        ->check(WholeNumberIn(0, kMaxTicks));
    command->callback([options] {
        // The standard names come first, with B set by --b; a --map file then adds to them.
        cues::ShapeMap shapes = cues::ShapeMap::Standard(options->b);
        // The map is read before the cue file, so a bad map fails before standard input is
        // consumed.
        if (!options->map.empty()) {
            if (const Result<> added =
                    shapes.addFromText(ReadTextFile(options->map, "a map of shape names"));
                !added.ok()) {
                throw CommandFailure(options->map, added.error());
            }
        }
        const std::string cueName =
            options->cueFile == "-" ? std::string("standard input") : options->cueFile;
        const std::string text = ReadTextFile(options->cueFile, "a cue file");
        // For standard input the path passed is empty, so detection goes by the text alone.
        const cues::CueFormat format =
            !options->format.empty()
                ? *cues::FormatNamed(options->format)
                : cues::DetectFormat(options->cueFile == "-" ? std::string() : options->cueFile,
                                     text);
        // Switch data carries no rate of its own, so a missing --fps here exits with the usage
        // status 2, not 1.
        if (format == cues::CueFormat::Dat && options->fps == 0) {
            throw CommandFailure(cueName, "switch data needs --fps, the rate it was made at",
                                 kExitUsage);
        }
        Result<cues::CueList> list = cues::ReadCues(
            text, format, options->fps > 0 ? std::optional<int>(options->fps) : std::nullopt);
        if (!list.ok()) {
            throw CommandFailure(cueName, list.error());
        }
        // Each cue's shape is turned into a picture; a shape name that is not in the map fails,
        // and the message adds the --map hint.
        Result<cues::Pictures> pictures = cues::PicturesOfCues(list.value(), shapes);
        if (!pictures.ok()) {
            throw CommandFailure(cueName, pictures.error() + " (name it with --map)");
        }
        // A talk needs a tick; the length comes from the last cue's time.
        if (pictures.value().pictures.empty()) {
            throw CommandFailure(cueName,
                                 "the cues last less than one tick (50 ms): the talk would be "
                                 "empty");
        }
        // Held from the read to the write: no other writer of talks comes in between.
        const std::unique_ptr<TalkFolderHold> held = HoldFolderOf(options->talk);
        const std::unique_ptr<Talk> talk = OpenHeldTalk(options->talk, *held);
        const int captured = talk->SetCount.toInt();
        // This can only be checked once the talk is open, because the number of captured sets
        // comes from the file. For example, --set 3 on a talk with 2 captured sets reports "the
        // talk has 2 sets captured".
        if (options->set > 0 && options->set > captured) {
            throw CommandFailure(options->talk, "there is no set " + std::to_string(options->set) +
                                                    ": the talk has " +
                                                    Counted(captured, "set", "sets") + " captured");
        }
        // The retimed track takes its pictures from the cues and its sets from the talk, or from
        // --set when one was given.
        Track track = Retime(TrackOfTalk(*talk), pictures.value().pictures,
                             options->set > 0 ? std::optional<int>(options->set) : std::nullopt);
        // The minimum hold is applied after retiming, so it works on the runs the cues produced.
        HoldAtLeast(track, options->minHold);
        // The warning goes to stderr before the save, while the work goes on.
        if (pictures.value().cut) {
            Warn(cueName, "longer than one minute: the talk keeps its first minute");
        }
        SaveTrack(*talk, track, options->talk);
        const int length = static_cast<int>(track.size());
        // For example, "talk.mbl: 1200 ticks (60.00 s) from cues.tsv" when kTickMs is 50.
        Say(options->talk + ": " + Ticks(length) + " (" + Seconds(length) + " s) from " + cueName);
    });
}

void AddNudge(CLI::App& app) {
    struct Options {
        std::string talk;
        // Optionals keep "not given" apart from an explicit 0.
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
    CLI::Option* ms = command
                          ->add_option("--ms", options->ms,
                                       "Milliseconds to move by, rounded to whole 50 ms ticks")
                          ->check(WholeNumber());
    CLI::Option* ticks =
        command->add_option("--ticks", options->ticks, "Ticks to move by")->check(WholeNumber());
    // excludes() refuses --ms and --ticks given together; giving neither is caught in the
    // callback.
    ms->excludes(ticks);
    command->add_option("--from", options->from, "First tick of the range to move (default 1)")
        ->check(WholeNumberFrom(1));
    command->add_option("--to", options->to, "Last tick of the range to move (default the last)")
        ->check(WholeNumberFrom(1));
    command->footer(
        "Samples moved out of the range are dropped; ticks left free show the first picture of "
        "the nearest remaining sample's set. A move by the whole range or more, which would leave "
        "none of its samples, is refused.\n");
    command->callback([options] {
        if (!options->ms && !options->ticks) {
            // Thrown as the parser's own error, so it reads like any other missing option rather
            // than as a CommandFailure.
            throw CLI::RequiredError("--ms or --ticks");
        }
        // --ticks is used as given; --ms is converted by TicksOfMs.
        const int shift = options->ticks ? *options->ticks : TicksOfMs(*options->ms);
        // Held from the read to the write: no other writer of talks comes in between.
        const std::unique_ptr<TalkFolderHold> held = HoldFolderOf(options->talk);
        const std::unique_ptr<Talk> talk = OpenHeldTalk(options->talk, *held);
        const Track track = TrackOfTalk(*talk);
        // Without --from and --to the range runs from tick 1 to the last tick of the track.
        const int from = options->from > 0 ? options->from : 1;
        const int to = options->to > 0 ? options->to : static_cast<int>(track.size());
        // A failure reported by Nudge is thrown before the width test below.
        Result<Track> moved = Nudge(track, shift, from, to);
        if (!moved.ok()) {
            throw CommandFailure(options->talk, moved.error());
        }
        // Compared before any arithmetic on the shift, which may be anywhere in the int range.
        const int width = to - from + 1;
        // For the range 1 to 1200 the width is 1200, so a shift of 1199 or -1199 passes and 1200
        // or -1200 is refused. The width is computed from the range alone, never from the shift.
        if (shift >= width || shift <= -width) {
            throw CommandFailure(
                options->talk, "ticks " + std::to_string(from) + " to " + std::to_string(to) +
                                   " moved " + Ticks(std::abs(static_cast<long long>(shift))) +
                                   (shift < 0 ? " earlier" : " later") +
                                   " would leave none of them; move by fewer than " + Ticks(width));
        }
        // A track that comes out equal, as with a shift of 0, is not written back, though the
        // summary below is still printed.
        if (moved.value() != track) {
            SaveTrack(*talk, moved.value(), options->talk);
        }
        // For example, a shift of -3 prints "moved 3 ticks earlier" and, if kTickMs is 50, "(150
        // ms)". A shift of 0 reads "later".
        Say(options->talk + ": ticks " + std::to_string(from) + " to " + std::to_string(to) +
            " moved " + Ticks(std::abs(shift)) + (shift < 0 ? " earlier" : " later") + " (" +
            std::to_string(std::abs(shift) * kTickMs) + " ms)");
    });
}

void AddAlign(CLI::App& app) {
    struct Options {
        std::string talk;
        bool apply = false;
        bool json = false;
        // Applies only with --apply; default_str shows "0.5" in the help.
        double minConfidence = 0.5;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand(
        "align", "Measure how late the mouth is against the syllables of its own sound");
    command->add_option("TALK", options->talk, "The talk file (.mbl)")->required();
    command->add_flag("--apply", options->apply,
                      "Move the mouth by the delay found, when the confidence is high enough");
    command
        ->add_option("--min-confidence", options->minConfidence,
                     "The least confidence (0 to 1) at which --apply moves the mouth")
        ->check(NumberIn(0, 1))
        ->type_name("C")
        ->default_str("0.5");
    command->add_flag("--json", options->json, "Write the result as JSON, for scripts");
    command->footer(
        "The delay is positive when the mouth is late, looked for within 500 ms either way. A "
        "still mouth, a missing companion or a silent sound give no answer (exit status 1), and "
        "so does --apply below --min-confidence: the estimate is printed, the talk not changed.\n");
    command->callback([options] {
        // Held from the read to the write, when the delay is applied.
        const std::unique_ptr<TalkFolderHold> held =
            options->apply ? HoldFolderOf(options->talk) : nullptr;
        const std::unique_ptr<Talk> talk =
            held ? OpenHeldTalk(options->talk, *held) : OpenTalk(options->talk);
        const Track track = TrackOfTalk(*talk);
        // The lambda builds the failure without throwing it, and each check below throws what it
        // returns.
        const auto cannotTell = [&](const std::string& why) {
            return CommandFailure(options->talk, "cannot tell the delay: " + why);
        };
        // A track with no openings fails before the sound companion is read at all.
        const std::vector<int> openings = OpeningsOf(track);
        if (openings.empty()) {
            throw cannotTell("the mouth never opens");
        }
        const std::string companion = SoundCompanionPath(options->talk);
        Result<std::vector<double>> onsets = SyllableOnsetsOf(companion);
        if (!onsets.ok()) {
            // A missing companion is named as such; any other failure adds the reader's own reason
            // after the path.
            throw cannotTell(onsets.kind() == ErrorKind::NotFound
                                 ? "there is no sound \"" + companion + "\""
                                 : "the sound \"" + companion + "\" " + onsets.error());
        }
        if (onsets.value().empty()) {
            throw cannotTell("its sound holds no syllables");
        }
        // Openings and syllable onsets together give the estimate, or nullopt when no shift within
        // ±500 ms fits.
        const std::optional<cues::Delay> delay = cues::EstimateDelay(openings, onsets.value());
        if (!delay) {
            throw cannotTell("no shift within 500 ms lays the openings on the syllables");
        }
        char line[128];
        if (options->json) {
            std::snprintf(line, sizeof line,
                          "{\"delay_ms\": %d, \"delay_ticks\": %d, \"confidence\": %.2f}",
                          delay->ms(), delay->ticks, delay->confidence);
        } else {
            // %+d always shows the sign, for example "delay: +100 ms (2 ticks), confidence 0.83".
            std::snprintf(line, sizeof line, "delay: %+d ms (%s), confidence %.2f", delay->ms(),
                          Ticks(delay->ticks).c_str(), delay->confidence);
        }
        // The estimate is printed before any apply decision, so it also appears when the move is
        // then refused.
        Say(line);
        // Without --apply, or with a delay of zero ticks, the command ends with status 0 and the
        // talk is not written.
        if (!options->apply || delay->ticks == 0) {
            return;
        }
        // A confidence below the threshold fails with status 1 after the line above has been
        // printed.
        if (delay->confidence < options->minConfidence) {
            char why[96];
            std::snprintf(why, sizeof why,
                          "not moved: the confidence %.2f is below %g (--min-confidence)",
                          delay->confidence, options->minConfidence);
            throw CommandFailure(options->talk, why);
        }
        // The whole track is moved by the opposite of the delay, so a mouth 2 ticks late is
        // shifted by -2, that is earlier.
        Result<Track> moved = Nudge(track, -delay->ticks, 1, static_cast<int>(track.size()));
        if (!moved.ok()) {
            throw CommandFailure(options->talk, moved.error());
        }
        SaveTrack(*talk, moved.value(), options->talk);
        // With --json the JSON line is the only output on stdout.
        if (!options->json) {
            Say(options->talk + ": moved " + Ticks(std::abs(delay->ticks)) +
                (delay->ticks > 0 ? " earlier" : " later"));
        }
    });
}

}  // namespace

// The four subcommands are added to the tool in this order.
void AddCueCommands(CLI::App& app) {
    AddCues(app);
    AddRetime(app);
    AddNudge(app);
    AddAlign(app);
}

}  // namespace mumblo::cli
