#include "app/SoundChoice.h"

#include <string>

namespace mumblo {

namespace {
constexpr const char* kInstruction = "Choose a *.wav file and Click Here";
constexpr const char* kPlaying = "Playing Sound...";
}  // namespace

SoundChoice::SoundChoice(AppState& state, MessageBoxService& boxes, SoundPlayer& sound,
                         ScreenChanger& screens, TextControl& button)
    : state_(state), boxes_(boxes), sound_(sound), screens_(screens), button_(button) {}

void SoundChoice::click(const FileSelection& file) {
    if (!file.hasSelection()) {
        return;
    }
    // The caption is painted before the waiting play holds the window's thread.
    button_.setCaption(kPlaying);
    const std::string path = file.joinedPath();
    if (!sound_.sndPlaySound(path, SND_SYNC)) {
        // Nothing was heard, so there is nothing to accept: say why and keep SoundPath.
        boxes_.MsgBox("The sound \"" + file.name +
                      "\" cannot be played: it is missing, damaged or not a wave file.");
        button_.setCaption(kInstruction);
        return;
    }
    if (boxes_.MsgBox("Accept Sound?", MB_YESNO_QUESTION, "Natterbox") == IDYES) {
        state_.SoundPath = path;
        screens_.changeScreen(Screen::RecordTalk);
        return;
    }
    button_.setCaption(kInstruction);
}

}  // namespace mumblo
