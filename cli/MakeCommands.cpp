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
#include "core/AppState.h"
#include "core/FileKinds.h"
#include "core/ScreenChanger.h"
#include "cues/Timing.h"
#include "draft/MouthDraft.h"
#include "pictures/CaptureFrame.h"
#include "platform/Colour.h"
#include "platform/MessageBoxService.h"
#include "platform/MonoWave.h"
#include "platform/PictureLoader.h"
#include "talkfile/TalkFile.h"
#include "talkfile/TalkSaver.h"

namespace mumblo::cli {

namespace {

constexpr const char* kTalkExtension = ".mbl";
constexpr int kFirstPicture = 1;   // frame 1: the mouth closed
constexpr int kSecondPicture = 2;  // frame 2: the mouth open

enum class TrackKind { Draft, Closed };
enum class SetOrder { One, Cycle };

// What both commands share: how the track is filled.
struct TrackOptions {
    TrackKind kind = TrackKind::Draft;
    SetOrder sets = SetOrder::One;
    draft::DraftSettings settings;
    int minHoldTicks = 0;  // no open or closed run shorter than this
};

void AddTrackOptions(CLI::App& command, TrackOptions& options) {
    command
        .add_option("--sets", options.sets,
                    "one: every tick on set 1; cycle: the next set after each pause of at least "
                    "half a second")
        ->transform(
            CLI::CheckedTransformer(
                std::map<std::string, SetOrder>{{"one", SetOrder::One}, {"cycle", SetOrder::Cycle}},
                CLI::ignore_case)
                .description(""))
        ->type_name("one|cycle")
        ->default_str("one");
    command
        .add_option("--open-db", options.settings.openDb,
                    "Open the mouth within this many dB of the loudest sound nearby; more keeps it "
                    "open longer")
        ->check(CLI::Range(0.5, 40.0).description(""))
        ->type_name("DB")
        ->capture_default_str();
    command
        .add_option("--min-open-ms", options.settings.minOpenMs,
                    "Drop openings shorter than this (ms)")
        ->check(CLI::Range(0, 1000).description(""))
        ->type_name("MS")
        ->capture_default_str();
    command
        .add_option("--lead-ms", options.settings.leadMs,
                    "Open the mouth this much earlier than the sound (ms)")
        ->check(CLI::Range(0, 500).description(""))
        ->type_name("MS")
        ->capture_default_str();
    command
        .add_option("--min-hold-ticks", options.minHoldTicks,
                    "Hold every open and closed run at least N ticks, for a less choppy mouth")
        ->check(CLI::Range(0, kMaxTicks).description(""))
        ->type_name("N")
        ->capture_default_str();
}

// Talk files are named <name>.mbl, their sound <name>.mbs beside them.
const CLI::Validator kTalkName(
    [](const std::string& path) {
        const std::string extension = kTalkExtension;
        if (path.size() < extension.size() ||
            path.compare(path.size() - extension.size(), extension.size(), extension) != 0) {
            return std::string("a talk file's name ends in .mbl");
        }
        return std::string();
    },
    "");

// Decodes the sound at `path` and drafts its mouth. Throws CommandFailure when the sound cannot be
// read.
draft::MouthDraft DraftSound(const std::string& path, const draft::DraftSettings& settings) {
    std::unique_ptr<draft::MouthDrafter> drafter;
    const Result<> decoded = DecodeMonoWave(
        path, [&](int rate) { drafter = std::make_unique<draft::MouthDrafter>(rate, settings); },
        [&](std::span<const float> piece) {
            drafter->push(piece);
            // Once past the talk's limit the rest only adds to what is ignored.
            return drafter->durationMs() <= draft::kTalkLimitMs;
        });
    if (!decoded.ok()) {
        throw CommandFailure(decoded.error());
    }
    draft::MouthDraft draft = drafter->finish();
    if (draft.cut) {
        Warn(path, "longer than one minute; the talk covers its first minute");
    }
    return draft;
}

// The draft with no open or closed run shorter than `ticks`.
draft::MouthDraft HeldDraft(draft::MouthDraft draft, int ticks) {
    cues::Track track(draft.open.size());
    for (std::size_t i = 0; i < track.size(); ++i) {
        track[i].picture = draft.open[i] ? cues::Picture::Second : cues::Picture::First;
    }
    cues::HoldAtLeast(track, ticks);
    for (std::size_t i = 0; i < track.size(); ++i) {
        draft.open[i] = track[i].picture == cues::Picture::Second;
    }
    return draft;
}

// Replaces the whole talk track: its length, a frame and a set for every tick of the draft, and
// empty cells after it.
void FillTrack(AppState& state, const draft::MouthDraft& draft, const TrackOptions& options) {
    const int setCount = std::clamp(static_cast<int>(state.SetCount.toInt()), 1, kSetCount);
    state.TalkTrack.length() = static_cast<std::int16_t>(draft.ticks);
    int set = 1;
    std::size_t nextPhrase = 0;
    for (int t = 1; t <= kMaxTicks; ++t) {
        if (t > draft.ticks) {
            state.TalkTrack(TrackRow::Frame, t) = SmallValue::empty();
            state.TalkTrack(TrackRow::Set, t) = SmallValue::empty();
            continue;
        }
        for (;
             nextPhrase < draft.phraseStartTicks.size() && draft.phraseStartTicks[nextPhrase] <= t;
             ++nextPhrase) {
            if (options.sets == SetOrder::Cycle) {
                set = set % setCount + 1;
            }
        }
        const bool open = options.kind == TrackKind::Draft && draft.open[t - 1];
        state.TalkTrack(TrackRow::Frame, t) =
            static_cast<std::int16_t>(open ? kSecondPicture : kFirstPicture);
        state.TalkTrack(TrackRow::Set, t) = static_cast<std::int16_t>(set);
    }
}

// One line on what was written.
void Report(const std::string& path, const draft::MouthDraft& draft, const TrackOptions& options) {
    int openings = 0;
    for (int t = 0; t < draft.ticks; ++t) {
        openings += draft.open[t] && (t == 0 || !draft.open[t - 1]);
    }
    std::printf("%s: %d ticks (%.2f s)", path.c_str(), draft.ticks, draft.ticks * 0.05);
    if (options.kind == TrackKind::Draft) {
        std::printf(", %d mouth openings", openings);
    }
    std::printf("\n");
}

// The window's save reports through message boxes and leaves its screen when it is done; here its
// messages become the command's failure line.
class CollectedMessages : public MessageBoxService {
public:
    int MsgBox(const std::string& text, int, const std::string&) override {
        // One line: each run of line breaks becomes one space.
        std::string line;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\n') {
                line.push_back(text[i]);
            } else if (i == 0 || text[i - 1] != '\n') {
                line.push_back(' ');
            }
        }
        texts.push_back(line);
        return IDOK;
    }
    std::vector<std::string> texts;
};

// The save returns to the main menu when it is done; there is no screen here.
class NoScreens : public ScreenChanger {
public:
    void changeScreen(Screen) override {}
};

void Make(const std::string& out, const std::vector<std::string>& pictures,
          const std::string& sound, const TrackOptions& options) {
    auto state = std::make_unique<AppState>();
    // Each picture is captured as soon as it is read, so only one is held at a time; nothing is
    // written before all of them and the sound have been read.
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const Result<QImage> picture = LoadPicture(pictures[i], ToQRgb(kCaptureBackground));
        if (!picture.ok()) {
            throw CommandFailure(picture.error());
        }
        CaptureFrame(picture.value(), state->PictureStore, static_cast<int>(i / 2) + 1,
                     i % 2 == 0 ? kFirstPicture : kSecondPicture);
    }
    state->SetCount = static_cast<std::int16_t>(pictures.size() / 2);

    const draft::MouthDraft draft =
        HeldDraft(DraftSound(sound, options.settings), options.minHoldTicks);
    FillTrack(*state, draft, options);
    state->SoundPath = sound;

    const std::filesystem::path target(out);
    const std::string folder =
        target.has_parent_path() ? target.parent_path().string() : std::string(".");
    const std::string name = target.filename().string();
    CollectedMessages messages;
    NoScreens screens;
    TalkSaver(*state, messages, screens)
        .click(folder, name.substr(0, name.size() - std::string(kTalkExtension).size()));
    if (!messages.texts.empty()) {
        throw CommandFailure(messages.texts.front());
    }
    Report(out, draft, options);
}

void Redraft(const std::string& talk, const TrackOptions& options) {
    auto state = std::make_unique<AppState>();
    if (const Result<> failure = ReadTalkFile(*state, talk); !failure.ok()) {
        throw CommandFailure(failure.error());
    }
    const std::string sound = SoundCompanionPath(talk);
    const draft::MouthDraft draft =
        HeldDraft(DraftSound(sound, options.settings), options.minHoldTicks);
    FillTrack(*state, draft, options);
    if (const Result<> failure = WriteTalkFile(*state, talk); !failure.ok()) {
        throw CommandFailure(failure.error());
    }
    Report(talk, draft, options);
}

}  // namespace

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
    command
        ->add_option("-o,--output", make->out,
                     "The talk file to write; its sound goes beside "
                     "it as .mbs")
        ->required()
        ->check(kTalkName)
        ->type_name("TALK.mbl");
    command
        ->add_option("--set", make->pictures,
                     "A picture set: FIRST (mouth closed) and SECOND (mouth open); up to four")
        ->required()
        ->expected(2)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->type_name("FIRST SECOND");
    command->add_option("--sound", make->sound, "The sound (.wav)")
        ->required()
        ->type_name("SOUND.wav");
    command
        ->add_option("--track", make->track.kind,
                     "draft: the mouth drafted from the sound; closed: a still talk, to be "
                     "recorded over")
        ->transform(
            CLI::CheckedTransformer(std::map<std::string, TrackKind>{{"draft", TrackKind::Draft},
                                                                     {"closed", TrackKind::Closed}},
                                    CLI::ignore_case)
                .description(""))
        ->type_name("draft|closed")
        ->default_str("draft");
    AddTrackOptions(*command, make->track);
    command->callback([make] {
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
    draftCommand->add_option("TALK", redraft->talk, "The talk file (.mbl)")
        ->required()
        ->check(kTalkName)
        ->type_name("TALK.mbl");
    AddTrackOptions(*draftCommand, redraft->track);
    draftCommand->callback([redraft] { Redraft(redraft->talk, redraft->track); });
}

}  // namespace mumblo::cli
