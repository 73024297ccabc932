#pragma once

#include "core/ScreenChanger.h"
#include "platform/MessageBoxService.h"
#include "recording/Recorder.h"

namespace mumblo {

// The recording screen's questions over the Recorder: the Start/Stop button and the sampler's
// tick. A stopped recording asks "Are you happy with the recording?" and, on Yes, opens the save
// screen; the minute's end brings its notice, then stops the recording as Stop does; the sound's
// end stops it without a notice.
class RecordingScreen {
public:
    RecordingScreen(Recorder& recorder, MessageBoxService& boxes, ScreenChanger& screens)
        : recorder_(recorder), boxes_(boxes), screens_(screens) {}

    void click();
    void tick();
    // Escape: Stop while recording, else back to the main menu.
    void escape();

private:
    void askToKeep();

    Recorder& recorder_;
    MessageBoxService& boxes_;
    ScreenChanger& screens_;
};

}  // namespace mumblo
