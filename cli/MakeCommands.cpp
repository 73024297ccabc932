// `make` and `draft`: a talk made from pictures and a sound in one step, its mouth drafted from the
// sound; and the draft laid again over an existing talk.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/CommandFailure.h"
#include "cli/Commands.h"
#include "cli/MadeTalks.h"
#include "cli/Parsing.h"
#include "cli/Progress.h"
#include "cli/SoundOnsets.h"
#include "cli/TalkFiles.h"
#include "core/FileKinds.h"
#include "core/Talk.h"
#include "draft/MouthDraft.h"
#include "pictures/CaptureFrame.h"
#include "platform/Colour.h"
#include "platform/MonoWave.h"
#include "platform/PictureLoader.h"
#include "talk/TalkName.h"
#include "talk/TalkSave.h"
#include "talk/TrackEdits.h"

namespace mumblo::cli {

namespace {

// Draft fills the mouth from the sound; Closed keeps the drafted length but closes every tick.
enum class TrackKind { Draft, Closed };

// What both commands share: how the track is filled.
struct TrackOptions {
    TrackKind kind = TrackKind::Draft;
    SetOrder sets = SetOrder::One;
    draft::DraftSettings settings;
    int minHoldTicks = 0;  // no open or closed run shorter than this
};

// Registers the shared track options; each number is range-checked and shows its starting value in
// the help through capture_default_str, so the defaults are those of TrackOptions and
// DraftSettings.
void AddTrackOptions(CLI::App& command, TrackOptions& options) {
    AddChoice(command, "--sets", options.sets, {{"one", SetOrder::One}, {"cycle", SetOrder::Cycle}},
              "one: every tick on set 1; cycle: the next set after each pause of at least half a "
              "second");
    command
        .add_option("--open-db", options.settings.openDb,
                    "Open the mouth within this many dB of the loudest sound nearby; more keeps it "
                    "open longer")
        ->check(NumberIn(0.5, 40.0))
        ->type_name("DB")
        ->capture_default_str();
    command
        .add_option("--min-open-ms", options.settings.minOpenMs,
                    "Drop openings shorter than this (ms)")
        ->check(WholeNumberIn(0, 1000))
        ->type_name("MS")
        ->capture_default_str();
    command
        .add_option("--lead-ms", options.settings.leadMs,
                    "Open the mouth this much earlier than the sound (ms)")
        ->check(WholeNumberIn(0, 500))
        ->type_name("MS")
        ->capture_default_str();
    // The empty description keeps CLI11's own range text out of this option's help.
    command
        .add_option("--min-run-ticks", options.settings.minRunTicks,
                    "No opening or closed gap shorter than N ticks unless the sound plainly has "
                    "one; 1 keeps every opening the sound shows")
        ->check(CLI::Range(1, kMaxTicks).description(""))
        ->type_name("N")
        ->capture_default_str();
    command
        .add_option("--min-hold-ticks", options.minHoldTicks,
                    "Hold every open and closed run at least N ticks, for a less choppy mouth")
        ->check(WholeNumberIn(0, kMaxTicks))
        ->type_name("N")
        ->capture_default_str();
}

// Decodes the sound at `path` and drafts its mouth. Throws CommandFailure when the sound cannot be
// read, naming it by `path` as the user gave it, or when a stop is asked for meanwhile.
draft::MouthDraft DraftSound(const std::string& path, const draft::DraftSettings& settings) {
    // The drafter needs the sound's rate, so it is built in the rate callback; the piece callback
    // uses it after that.
    std::unique_ptr<draft::MouthDrafter> drafter;
    const Result<> decoded = DecodeSound(
        path, [&](int rate) { drafter = std::make_unique<draft::MouthDrafter>(rate, settings); },
        [&](std::span<const float> piece) {
            drafter->push(piece);
            // Once past the talk's limit the rest only adds to what is ignored.
            return !StopRequested() && drafter->durationMs() <= draft::kTalkLimitMs;
        });
    if (!decoded.ok()) {
        throw CommandFailure(path, decoded.error());
    }
    // A stop can end the decode without an error, so it is checked again here, before anything is
    // drafted or written.
    if (StopRequested()) {
        throw CommandFailure(path, "stopped; nothing was written");
    }
    draft::MouthDraft draft = drafter->finish();
    // cut marks a sound past the talk's limit; the talk is still made, from its first part, with a
    // warning.
    if (draft.cut) {
        Warn(path, "longer than one minute; the talk covers its first minute");
    }
    return draft;
}

// The track of the draft: the mouth as drafted (or closed throughout) with no open or closed run
// shorter than the minimum hold, the sets as the options say.
Track TrackOfDraft(const draft::MouthDraft& draft, const TrackOptions& options, int setCount) {
    std::vector<bool> open = draft.open;
    if (options.kind == TrackKind::Closed) {
        // Closed keeps the draft's length and phrase starts, so the talk still spans the sound,
        // but no tick is open.
        open.assign(open.size(), false);
    }
    Track track = DraftedTrack(open, draft.phraseStartTicks, options.sets, setCount);
    // The hold runs after the sets are laid out, on the finished track.
    HoldAtLeast(track, options.minHoldTicks);
    return track;
}

// One line on what was written.
void Report(const std::string& path, const Track& track, const TrackOptions& options) {
    const int ticks = static_cast<int>(track.size());
    char seconds[32];
    // Seconds come from ticks times kTickMs; 32 bytes hold any int count at two decimals.
    std::snprintf(seconds, sizeof seconds, " (%.2f s)", ticks * kTickMs / 1000.0);
    std::string line = path + ": " + Counted(ticks, "tick", "ticks") + seconds;
    if (options.kind == TrackKind::Draft) {
        const std::vector<int> openings = OpeningsOf(track);
        const bool opensAtOnce = !track.empty() && track.front().picture == Picture::Second;
        // A track that starts on the second picture counts as one more opening than OpeningsOf
        // returns, the bool adding 0 or 1.
        line += ", " + Counted(static_cast<long long>(openings.size()) + opensAtOnce,
                               "mouth opening", "mouth openings");
    }
    Say(line);
}

void Make(const std::string& out, const std::vector<std::string>& pictures,
          const std::string& sound, const TrackOptions& options) {
    // Pictures are captured first, so a bad picture fails before the sound is decoded; the talk's
    // set count then feeds the sets option.
    const std::unique_ptr<Talk> talk = CaptureSets(pictures);
    const Track track =
        TrackOfDraft(DraftSound(sound, options.settings), options, talk->SetCount.toInt());
    PutTrack(track, *talk);
    // The sound the save reads and writes beside the talk.
    talk->SoundPath = sound;
    SaveMadeTalk(*talk, out);
    // Reported only after SaveMadeTalk has returned, so the line never describes a talk that was
    // not written.
    Report(out, track, options);
}

void Redraft(const std::string& path, const TrackOptions& options) {
    // Held from the read to the write: no other writer of talks comes in between.
    const std::unique_ptr<TalkFolderHold> held = HoldFolderOf(path);
    // The talk is read under the hold; its pictures and set count are kept, and only its track is
    // replaced.
    const std::unique_ptr<Talk> talk = OpenHeldTalk(path, *held);
    // The sound is the .mbs companion beside the talk, not an option.
    const Track track = TrackOfDraft(DraftSound(SoundCompanionPath(path), options.settings),
                                     options, talk->SetCount.toInt());
    PutTrack(track, *talk);
    SaveTalkFile(*talk, path);
    Report(path, track, options);
}

}  // namespace

// Each subcommand's parsed values live in a shared_ptr captured by its callback, so they outlive
// this function for as long as the command exists.
void AddMakeCommands(CLI::App& app) {
    struct MakeOptions {
        std::string out;
        std::vector<std::string> pictures;
        std::string sound;
        TrackOptions track;
    };
    auto make = std::make_shared<MakeOptions>();
    CLI::App* command = app.add_subcommand(
        "make",
        "Make a talk from picture sets and a sound, the mouth drafted from the sound. The pictures "
        "(BMP, PNG, JPEG... of any size) are captured as the window captures them: each set's "
        "first picture shows the mouth closed, its second the mouth open. A sound longer than one "
        "minute gives a talk of its first minute.");
    AddMadeTalkOptions(*command, make->out, make->pictures);
    command->add_option("--sound", make->sound, "The sound (.wav)")
        ->required()
        ->type_name("SOUND.wav");
    AddChoice(*command, "--track", make->track.kind,
              {{"draft", TrackKind::Draft}, {"closed", TrackKind::Closed}},
              "draft: the mouth drafted from the sound; closed: a still talk, to be recorded over");
    AddTrackOptions(*command, make->track);
    command->callback([make] {
        // Parsing only ensures two values per --set. Here an odd number of pictures (five, say) or
        // more than kSetCount sets is refused as a usage error naming --set.
        if (make->pictures.size() % 2 != 0 || make->pictures.size() > 2 * kSetCount) {
            throw CLI::ValidationError(
                "--set", "each set is two pictures, FIRST and SECOND; at most four sets");
        }
        Make(make->out, make->pictures, make->sound, make->track);
    });

    struct DraftOptions {
        std::string talk;
        TrackOptions track;
    };
    auto redraft = std::make_shared<DraftOptions>();
    CLI::App* draftCommand = app.add_subcommand(
        "draft",
        "Replace the track of a talk by the mouth drafted from its sound (.mbs beside it), keeping "
        "its pictures. The talk file is replaced only once the new one is complete.");
    // kTalkName checks this at parse time, so Redraft only sees names ending in .mbl.
    draftCommand->add_option("TALK", redraft->talk, "The talk file (.mbl)")
        ->required()
        ->check(kTalkName)
        ->type_name("TALK.mbl");
    AddTrackOptions(*draftCommand, redraft->track);
    draftCommand->callback([redraft] { Redraft(redraft->talk, redraft->track); });
}

}  // namespace mumblo::cli
