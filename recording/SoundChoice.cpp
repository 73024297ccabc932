/*
 * Builds the sound-choice control around references to the app state, message boxes, sound player,
 * screen changer and button.
 */
#include "recording/SoundChoice.h"

namespace mumblo {

SoundChoice::SoundChoice(AppState& state, MessageBoxService& boxes, SoundPlayer& sound,
                         ScreenChanger& screens, TextControl& button)
    : state_(state), boxes_(boxes), sound_(sound), screens_(screens), button_(button) {}

void SoundChoice::click(const FileSelection&) {}

}  // namespace mumblo
