#pragma once

#include "core/AppState.h"
#include "core/FileSelection.h"
#include "core/ScreenChanger.h"
#include "core/TextControl.h"
#include "platform/MessageBoxService.h"
#include "platform/SoundPlayer.h"

namespace mumblo {

// The sound screen's button: plays the selected wave file to its end, asks "Accept Sound?" and, on
// Yes, keeps its path in SoundPath and opens the recording screen.
class SoundChoice {
public:
    SoundChoice(AppState& state, MessageBoxService& boxes, SoundPlayer& sound,
                ScreenChanger& screens, TextControl& button);

    // The click, with the first file list's selection.
    void click(const FileSelection& file);

private:
    AppState& state_;
    MessageBoxService& boxes_;
    SoundPlayer& sound_;
    ScreenChanger& screens_;
    TextControl& button_;
};

}  // namespace mumblo
