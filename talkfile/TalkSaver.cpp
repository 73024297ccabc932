#include "talkfile/TalkSaver.h"

#include "core/FileKinds.h"
#include "platform/FileCopy.h"
#include "platform/FileReplacement.h"
#include "platform/RegularFile.h"
#include "talkfile/TalkFile.h"
#include "talkfile/TalkName.h"

namespace mumblo {

TalkSaver::TalkSaver(AppState& state, MessageBoxService& boxes, ScreenChanger& screens)
    : state_(state), boxes_(boxes), screens_(screens) {}

void TalkSaver::click(const std::string& folder, const std::string& name) {
    // A refused name or a failed step leaves the user on this screen with the recording intact
    // and both files of that name as they were, free to pick another folder or name.
    if (const Result<> named = CheckTalkName(name); !named.ok()) {
        boxes_.MsgBox(named.error(), MB_OK);
        return;
    }
    const std::string base = folder + "/" + name + ".";
    const std::string talkPath = base + std::string(kTalkExtension);
    const std::string soundPath = base + std::string(kSoundCompanionExtension);

    // Another Mumblo saving into this folder finishes first, so the two pairs cannot mix; then
    // what killed saves left behind goes.
    FolderLock lock;
    if (const Result<> locked = lock.acquire(folder); !locked.ok()) {
        boxes_.MsgBox(
            "The talk could not be saved as \"" + talkPath + "\": " + locked.error() + ".", MB_OK);
        return;
    }
    if (lock.held()) {
        RemoveStaleTemporaries(folder);
    }

    // Both files are prepared completely before either takes its name. The sound comes first: a
    // talk prepared in place is written at once, and must find its own sound beside it.
    FileCopy sound(state_.SoundPath, soundPath);
    const FileCopy::Outcome soundOutcome = sound.prepare();
    const auto cannotSave = [&](const std::string& why) {
        boxes_.MsgBox("The talk could not be saved as \"" + talkPath + "\".\n\n" + why, MB_OK);
    };
    if (soundOutcome == FileCopy::Outcome::TargetUnwritable) {
        cannotSave(sound.message());
        return;
    }
    const bool withSound = soundOutcome == FileCopy::Outcome::Ready;
    const bool olderSound = !withSound && KindOf(soundPath) != FileKind::Missing;
    if (olderSound &&
        boxes_.MsgBox(sound.message() + "\n\nThe sound \"" + soundPath +
                          "\" already there belongs to an older talk. Save the talk without a "
                          "sound, and remove that older sound?",
                      MB_YESNO_QUESTION) != IDYES) {
        return;
    }

    Result<std::unique_ptr<FileReplacement>> talk = PrepareTalkFile(state_, talkPath);
    if (!talk.ok()) {
        boxes_.MsgBox(talk.error(), MB_OK);
        return;
    }
    if (withSound) {
        if (const Result<> placed = sound.place(); !placed.ok()) {
            cannotSave(placed.error());
            return;
        }
    } else if (olderSound) {
        if (const Result<> removed = RemoveFile(soundPath); !removed.ok()) {
            cannotSave("The older sound \"" + soundPath + "\" could not be removed (" +
                       removed.error() + ").");
            return;
        }
    }
    if (const Result<> placed = talk.value()->place(); !placed.ok()) {
        boxes_.MsgBox(
            "The talk could not be saved as \"" + talkPath + "\": " + placed.error() + ".", MB_OK);
        return;
    }
    if (!withSound && !olderSound) {
        boxes_.MsgBox("The talk was saved without its sound.\n\n" + sound.message(), MB_OK);
    }
    screens_.changeScreen(Screen::MainMenu);
}

}  // namespace mumblo
