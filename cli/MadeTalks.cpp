/*
 * Turns a talk-making command's options into a saved talk. AddMadeTalkOptions registers -o and
 * --set, and kTalkName checks the output's name. CaptureSets loads each picture and captures it
 * into a new Talk. SaveMadeTalk splits the output with PlaceOfTalk, prepares the save, stops if
 * the sound cannot be read, and then places the files. Every failure becomes a CommandFailure, and
 * AsGiven maps a path the save reports back to the spelling the user typed.
 */
#include "cli/MadeTalks.h"

#include <filesystem>

#include "cli/CommandFailure.h"
#include "core/FileKinds.h"
#include "pictures/CaptureFrame.h"
#include "platform/Colour.h"
#include "platform/PictureLoader.h"
#include "talk/TalkName.h"
#include "talk/TalkSave.h"

namespace mumblo::cli {

namespace {

// Built once from kTalkExtension; the validator and PlaceOfTalk both rely on this exact suffix.
const std::string kTalkExtensionWithDot = "." + std::string(kTalkExtension);
constexpr int kFirstPicture = 1;   // frame 1: the mouth closed
constexpr int kSecondPicture = 2;  // frame 2: the mouth open

// Why a name (the file's name less ".mbl") cannot name a talk.
std::string NameProblemText(NameProblem problem) {
    switch (problem) {
        case NameProblem::Empty:
            return "a talk needs a name before \".mbl\"";
        case NameProblem::LeadingFullStop:
            return "a talk name cannot begin with a full stop";
        case NameProblem::Slash:
            return "a talk name cannot hold the character \"/\"";
        case NameProblem::Blank:
            return "a talk name needs more than spaces";
        case NameProblem::NotUtf8:
            return "a talk name must be UTF-8 text";
        case NameProblem::Control:
        case NameProblem::None:
            break;
    }
    // NameProblem::Control leaves the switch and gets this text.
    return "a talk name cannot hold control characters such as tabs or line breaks";
}

}  // namespace

// Talk files are named <name>.mbl, their sound <name>.mbs beside them.
const CLI::Validator kTalkName(
    [](const std::string& path) {
        const std::string& extension = kTalkExtensionWithDot;
        // Accepts by returning an empty string, as CLI11 validators do, and refuses with any other
        // text. "a.mbl" passes, and so does ".mbl", whose empty name PlaceOfTalk then refuses.
        if (path.size() < extension.size() ||
            path.compare(path.size() - extension.size(), extension.size(), extension) != 0) {
            return std::string("a talk file's name ends in .mbl");
        }
        return std::string();
    },
    "");

void AddMadeTalkOptions(CLI::App& command, std::string& out, std::vector<std::string>& pictures) {
    command
        .add_option("-o,--output", out, "The talk file to write; its sound goes beside it as .mbs")
        ->required()
        ->check(kTalkName)
        ->type_name("TALK.mbl");
    // expected(2) with TakeAll makes each --set take exactly two values and appends repeats, so
    // "--set a b --set c d" gives a, b, c, d; the count of sets is checked by the caller.
    command
        .add_option("--set", pictures,
                    "A picture set: FIRST (mouth closed) and SECOND (mouth open); up to four")
        ->required()
        ->expected(2)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->type_name("FIRST SECOND");
}

TalkPlace PlaceOfTalk(const std::string& out) {
    const std::filesystem::path target(out);
    TalkPlace place;
    place.folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
    const std::string file = target.filename().string();
    // Cuts the suffix's length from the end, relying on kTalkName having required that suffix:
    // "talks/hi.mbl" gives folder "talks" and name "hi".
    place.name = file.substr(0, file.size() - kTalkExtensionWithDot.size());
    if (const NameProblem problem = ProblemOfTalkName(place.name); problem != NameProblem::None) {
        throw CommandFailure(out, NameProblemText(problem));
    }
    return place;
}

std::unique_ptr<Talk> CaptureSets(const std::vector<std::string>& pictures) {
    auto talk = std::make_unique<Talk>();
    // Each picture is captured as soon as it is read, so only one is held at a time; nothing is
    // written before all of them and the sound have been read.
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const Result<QImage> picture = LoadPicture(pictures[i], ToQRgb(kCaptureBackground));
        if (!picture.ok()) {
            const Failure& why = picture.why();
            // Damaged and Other share one wording; every other kind of failure is worded by
            // CannotRead.
            throw CommandFailure(pictures[i],
                                 why.kind == ErrorKind::Damaged || why.kind == ErrorKind::Other
                                     ? "cannot be loaded: damaged or not a picture"
                                     : CannotRead(why));
        }
        // Pictures pair up by index: i = 3 goes to set 3/2+1 = 2 as its second (mouth open)
        // picture.
        CaptureFrame(picture.value(), talk->PictureStore, static_cast<int>(i / 2) + 1,
                     i % 2 == 0 ? kFirstPicture : kSecondPicture);
    }
    const int setCount = static_cast<int>(pictures.size() / 2);
    talk->SetCount = static_cast<std::int16_t>(setCount);

    talk->SetCount = static_cast<std::int16_t>(pictures.size() / 2);
    return talk;
}

namespace {

// The file at fault as the user named it: the save names its files by folder and name.
std::string AsGiven(const std::string& path, const std::string& out) {
    const TalkPlace place = PlaceOfTalk(out);
    const std::string talkPath = TalkSave::TalkPathOf(place.folder, place.name);
    // The save builds its paths from folder and name, which can be spelled differently from `out`
    // (a bare "hi.mbl" has folder "."), so paths are compared with what the save would build.
    if (path == talkPath) {
        return out;
    }
    if (path == SoundCompanionPath(talkPath)) {
        return SoundCompanionPath(out);
    }
    // A path that is neither the talk nor its sound is reported as the save gave it.
    return path;
}

}  // namespace

void ThrowSaveFailure(const Failure& failure, const std::string& out) {
    throw CommandFailure(AsGiven(failure.path, out),
                         "cannot be written: " + Lowered(failure.message));
}

void SaveMadeTalk(const Talk& talk, const std::string& out) {
    const TalkPlace place = PlaceOfTalk(out);
    Result<std::unique_ptr<TalkSave>> save = TalkSave::prepare(talk, place.folder, place.name);
    if (!save.ok()) {
        ThrowSaveFailure(save.why(), out);
    }
    // Checked after prepare and before place, so an unreadable sound stops the command with
    // nothing written.
    if (const std::optional<Failure>& unreadable = save.value()->soundUnreadable()) {
        throw CommandFailure(AsGiven(unreadable->path, out),
                             "cannot be read: " + Lowered(unreadable->message));
    }
    if (const Result<> placed = save.value()->place(); !placed.ok()) {
        ThrowSaveFailure(placed.why(), out);
    }
}

}  // namespace mumblo::cli
