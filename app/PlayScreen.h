#pragma once

#include "core/AppState.h"
#include "core/FileSelection.h"
#include "core/ScreenChanger.h"
#include "platform/MessageBoxService.h"
#include "talk/TalkPlayer.h"

namespace mumblo {

// The open screen's "Play" button and the way back from playing, in words over the TalkPlayer:
// without a selection it asks for one; a file that is no talk gets the window's sentence; an empty
// talk is said to be one and the main menu returns; a talk whose sound companion is missing plays
// after a notice saying so.
class PlayScreen {
public:
    PlayScreen(TalkPlayer& player, const AppState& state, MessageBoxService& boxes,
               ScreenChanger& screens)
        : player_(player), state_(state), boxes_(boxes), screens_(screens) {}

    // The click, with the first file list's selection (or the talk named on the command line).
    void click(const FileSelection& file);
    // Escape: stops a playback, or leaves the open screen; back to the main menu either way.
    void escape();

private:
    TalkPlayer& player_;
    const AppState& state_;
    MessageBoxService& boxes_;
    ScreenChanger& screens_;
};

}  // namespace mumblo
