#pragma once

#include "core/AppState.h"
#include "core/FramePresenter.h"
#include "core/TextControl.h"
#include "core/Ticker.h"
#include "platform/SoundPlayer.h"

namespace mumblo {

// The recording screen: the Start/Stop button's click, its key-down and key-up (virtual-key codes:
// Z = 90, main-row digits 1 to 4 = 49 to 52) and the 50 ms sampler, which writes the selected
// frame and set into the talk track.
//
// While the sound plays, the sampler follows the sound's played position: sample t is taken when
// the sound reaches t x 50 ms, and `sampler` is set to tick at that moment. A tick that comes late
// (the window's thread was held up) takes every sample that fell due meanwhile, each with the
// selection held then; a key event that comes before such a late tick first takes the samples
// already due, so a key counts from the sound's position when it is handled, not from the tick
// after it. So a hold-up never shifts the later samples against the sound. Without a sound (none
// plays or the player keeps no position) the sampler ticks every 50 ms, one sample a tick.
//
// A recording ends by itself when its sound ends: the sample whose stretch holds the sound's last
// frame is the last one taken (the length is then ceil(sound's length / 50 ms)), as at the minute's
// end. Without a known sound length it runs until Stop or the minute's end.
//
// It reports what happened and asks nothing: the window asks whether to keep a stopped recording
// and brings the notice of the minute's end.
class Recorder {
public:
    Recorder(AppState& state, SoundPlayer& sound, FramePresenter& frames, TextControl& button,
             Ticker& sampler);

    enum class Step { Started, Stopped };
    // Start while the caption reads "Start", else Stop (the length is then stored and `sampler`
    // stopped).
    Step click();
    // The recording keys change the selection on the recording screen only; every key event,
    // whatever its code, then presents the selected frame of the selected set.
    void keyDown(int keyCode);
    void keyUp(int keyCode);
    // What a sampler tick ended, if anything.
    enum class TickEnd { None, MinuteFull, SoundEnded };
    // One sampler tick: samples the selection into the talk track at the ticks due, 1 to 1200.
    // Does nothing while no recording runs or once the last sample is taken. Costs a few writes
    // per sample: no allocation, no drawing. MinuteFull when it took the 1200th sample, SoundEnded
    // when it took the sample holding the sound's last frame: the sampler is then stopped, and no
    // tick reaches the recorder until the caller stops the recording (click()).
    TickEnd tick();
    // A recording runs: Start was clicked and neither Stop nor the minute's end came yet.
    bool sampling() const { return sampling_; }

private:
    void start();
    Step stop();
    void presentSelected();
    void takeSample();
    // Takes the samples due by the sound's position, but not the last one (of the minute or of
    // the sound): that one is the tick's, which ends the recording.
    void catchUpWithSound();
    // Sets the sampler to tick when the sound reaches the next 50 ms boundary.
    void followSound(double playedMs);

    AppState& state_;
    SoundPlayer& sound_;
    FramePresenter& frames_;
    TextControl& button_;
    Ticker& sampler_;
    bool sampling_ = false;
    bool followsSound_ = false;
    // The last sample the recording may take: 1200, or the tick holding the sound's last frame.
    int lastTick_ = kMaxTicks;
    bool endsWithSound_ = false;  // the sound ends by the minute's end
};

}  // namespace mumblo
