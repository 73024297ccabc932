/*
 * Relays the Start/Stop button and sampler ticks to the Recorder, and asks to keep the recording
 * whenever a click reports Stopped.
 */
#include "app/RecordingScreen.h"

namespace mumblo {

void RecordingScreen::click() {
    if (recorder_.click() == Recorder::Step::Stopped) {
        askToKeep();
    }
}

void RecordingScreen::tick() {
    switch (recorder_.tick()) {
        case Recorder::TickEnd::MinuteFull:
            boxes_.MsgBox("1 Minute Limit Reached");
            // The click stops the recording as Stop does, so the keep question follows the notice.
            click();
            break;
        case Recorder::TickEnd::SoundEnded:
            click();
            break;
        case Recorder::TickEnd::None:
            break;
    }
}

void RecordingScreen::escape() {
    // Before Start nothing is recorded yet: the way back is the main menu.
    if (recorder_.sampling()) {
        // While sampling, Escape acts as Stop, so the keep question still comes.
        click();
    } else {
        screens_.changeScreen(Screen::MainMenu);
    }
}

void RecordingScreen::askToKeep() {
    if (boxes_.MsgBox("Are you happy with the recording?", MB_YESNO_QUESTION, "Natterbox") ==
        IDYES) {
        screens_.changeScreen(Screen::SaveTalk);
    }
}

}  // namespace mumblo
