#pragma once

#include "core/AppState.h"
#include "core/FileSelection.h"
#include "core/FramePresenter.h"
#include "core/ScreenChanger.h"
#include "platform/MessageBoxService.h"
#include "platform/SoundPlayer.h"

namespace mumblo {

// The open screen's "Play" button and the 50 ms playback stepper: reads the chosen talk file,
// paints its sets, starts its sound companion and shows one sampled frame per tick until the
// talk's length is reached, when the main menu returns.
class TalkPlayer {
public:
    TalkPlayer(AppState& state, MessageBoxService& boxes, SoundPlayer& sound,
               ScreenChanger& screens, FramePresenter& frames);

    // The click, with the first file list's selection.
    void click(const FileSelection& file);
    // One playback tick (the playback timer runs only on the playing screen).
    void tick();

private:
    AppState& state_;
    MessageBoxService& boxes_;
    SoundPlayer& sound_;
    ScreenChanger& screens_;
    FramePresenter& frames_;
};

}  // namespace mumblo
