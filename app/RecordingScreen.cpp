#include "app/RecordingScreen.h"

namespace mumblo {

void RecordingScreen::click() {
    if (recorder_.click() == Recorder::Step::Stopped) {
        askToKeep();
    }
}

void RecordingScreen::tick() {
    if (recorder_.tick()) {
        boxes_.MsgBox("1 Minute Limit Reached");
        click();
    }
}

void RecordingScreen::askToKeep() {
    if (boxes_.MsgBox("Are you happy with the recording?", MB_YESNO_QUESTION, "Natterbox") ==
        IDYES) {
        screens_.changeScreen(Screen::SaveTalk);
    }
}

}  // namespace mumblo
