#pragma once

#include <QTimer>

#include "core/AppState.h"
#include "core/FramePresenter.h"
#include "core/ScreenChanger.h"
#include "core/TextControl.h"
#include "platform/MessageBoxService.h"
#include "platform/SoundPlayer.h"

namespace mumblo {

// The recording screen: the Start/Stop button's click, its key-down and key-up (virtual-key codes:
// Z = 90, main-row digits 1 to 4 = 49 to 52) and the 50 ms sampler `timer1`, which writes the
// selected frame and set into the talk track.
class Recorder {
public:
    Recorder(AppState& state, MessageBoxService& boxes, SoundPlayer& sound, ScreenChanger& screens,
             FramePresenter& frames, TextControl& button, QTimer& timer1);

    // Start while the caption reads "Start", else Stop.
    void click();
    // The recording keys change the selection on the recording screen only; every key event,
    // whatever its code, then presents the selected frame of the selected set.
    void keyDown(int keyCode);
    void keyUp(int keyCode);
    // One sampler tick: samples the selection into the talk track at the next tick, 1 to 1200.
    // Does nothing while `timer1` is stopped or once 1200 samples are taken. Costs a few writes:
    // no allocation, no drawing.
    void tick();

private:
    void start();
    void stop();
    void presentSelected();

    AppState& state_;
    MessageBoxService& boxes_;
    SoundPlayer& sound_;
    ScreenChanger& screens_;
    FramePresenter& frames_;
    TextControl& button_;
    QTimer& timer1_;
};

}  // namespace mumblo
