/*
 * Carries out the save screen's click: checks the typed name, confirms replacing an existing talk,
 * prepares both files through TalkSave, confirms removing an older sound when the new one cannot
 * be read, then places the files and goes to the main menu. Each failure or No answer returns
 * early after a message box, leaving the screen as it was. escape asks before discarding the
 * recording.
 */
#include "app/TalkSaver.h"

#include "app/Wording.h"
#include "platform/RegularFile.h"
#include "talk/TalkName.h"
#include "talk/TalkSave.h"

namespace mumblo {

namespace {

// The message for a sound that could not be read, naming its path and the reason.
std::string CannotRead(const Failure& sound) {
    return "The file \"" + sound.path + "\" cannot be copied: it cannot be read (" + sound.message +
           ").";
}

std::string CannotWriteCopy(const Failure& copy) {
    return "The copy \"" + copy.path + "\" cannot be written (" + copy.message +
           "). A file of that name is left as it was.";
}

}  // namespace

TalkSaver::TalkSaver(AppState& state, MessageBoxService& boxes, ScreenChanger& screens)
    : state_(state), boxes_(boxes), screens_(screens) {}

void TalkSaver::click(const std::string& folder, const std::string& name) {
    // A refused name or a failed step leaves the user on this screen with the recording intact
    // and both files of that name as they were, free to pick another folder or name.
    if (const NameProblem problem = ProblemOfTalkName(name); problem != NameProblem::None) {
        boxes_.MsgBox(wording::NameProblemText(problem), MB_OK);
        return;
    }
    const std::string talkPath = TalkSave::TalkPathOf(folder, name);
    // Only a regular file counts as an existing talk; the Replace question is asked just then, and
    // any answer but Yes stops.
    if (KindOf(talkPath) == FileKind::Regular &&
        boxes_.MsgBox(name + ".mbl already exists. Replace it?", MB_YESNO_QUESTION, "Mumblo") !=
            IDYES) {
        return;
    }
    // cannotSave is for failures on the talk file itself; cannotSaveBecause adds a separate
    // paragraph explaining another file's failure.
    const auto cannotSave = [&](const Failure& why) {
        boxes_.MsgBox("The talk could not be saved as \"" + talkPath + "\": " + why.message + ".",
                      MB_OK);
    };
    const auto cannotSaveBecause = [&](const std::string& why) {
        boxes_.MsgBox("The talk could not be saved as \"" + talkPath + "\".\n\n" + why, MB_OK);
    };

    Result<std::unique_ptr<TalkSave>> prepared = TalkSave::prepare(state_, folder, name);
    if (!prepared.ok()) {
        // A failure on the talk's own path is reported directly; a failure on any other path is
        // reported as the copy not written.
        if (prepared.path() == talkPath) {
            cannotSave(prepared.why());
        } else {
            cannotSaveBecause(CannotWriteCopy(prepared.why()));
        }
        return;
    }
    TalkSave& save = *prepared.value();
    const std::optional<Failure>& unreadable = save.soundUnreadable();
    // Asked only when an older sound would be removed; No leaves both files as they were.
    if (save.removesOlderSound() &&
        boxes_.MsgBox(CannotRead(*unreadable) + "\n\nThe sound \"" + save.soundPath() +
                          "\" already there belongs to an older talk. Save the talk without a "
                          "sound, and remove that older sound?",
                      MB_YESNO_QUESTION) != IDYES) {
        return;
    }
    // A failure off the talk's path is reported as the copy not written when the sound was
    // readable, and as the older sound not removed otherwise.
    if (const Result<> placed = save.place(); !placed.ok()) {
        if (placed.path() == talkPath) {
            cannotSave(placed.why());
        } else if (!unreadable) {
            cannotSaveBecause(CannotWriteCopy(placed.why()));
        } else {
            cannotSaveBecause("The older sound \"" + save.soundPath() +
                              "\" could not be removed (" + placed.error() + ").");
        }
        return;
    }
    // When the sound was unreadable and no older sound was removed, the talk was saved alone and
    // the user is told why.
    if (unreadable && !save.removesOlderSound()) {
        boxes_.MsgBox("The talk was saved without its sound.\n\n" + CannotRead(*unreadable), MB_OK);
    }
    screens_.changeScreen(Screen::MainMenu);
}

void TalkSaver::escape() {
    // Any answer but Yes stays on the save screen with the recording.
    if (boxes_.MsgBox("Discard this recording?", MB_YESNO_QUESTION, "Mumblo") == IDYES) {
        screens_.changeScreen(Screen::MainMenu);
    }
}

}  // namespace mumblo
