#include "talkfile/TalkSaver.h"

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
    if (const auto refusal = CheckTalkName(name)) {
        boxes_.MsgBox(*refusal, MB_OK);
        return;
    }
    const std::string talkPath = folder + "/" + name + ".mbl";
    const std::string soundPath = folder + "/" + name + ".mbs";

    // Another Mumblo saving into this folder finishes first, so the two pairs cannot mix; then
    // what killed saves left behind goes.
    FolderLock lock;
    if (const auto failure = lock.acquire(folder)) {
        boxes_.MsgBox("The talk could not be saved as \"" + talkPath + "\": " + *failure + ".",
                      MB_OK);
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
        if (const auto failure = sound.place()) {
            cannotSave(*failure);
            return;
        }
    } else if (olderSound) {
        if (const auto failure = RemoveFile(soundPath)) {
            cannotSave("The older sound \"" + soundPath + "\" could not be removed (" + *failure +
                       ").");
            return;
        }
    }
    if (const auto failure = talk.value()->place()) {
        boxes_.MsgBox("The talk could not be saved as \"" + talkPath + "\": " + *failure + ".",
                      MB_OK);
        return;
    }
    if (!withSound && !olderSound) {
        boxes_.MsgBox("The talk was saved without its sound.\n\n" + sound.message(), MB_OK);
    }
    screens_.changeScreen(MainMenu);
}

}  // namespace mumblo
