#pragma once

#include <optional>

#include "core/AppState.h"
#include "core/FileSelection.h"
#include "core/FramePresenter.h"
#include "core/Result.h"
#include "core/ScreenChanger.h"
#include "core/Ticker.h"
#include "platform/SoundPlayer.h"
#include "talk/Timeline.h"

namespace mumblo {

// The open screen's "Play" button and the 50 ms playback stepper: reads the chosen talk file,
// paints its sets, starts its sound companion and shows the sampled frames in step with it until
// the talk's length is reached, when the main menu returns. What shows at each tick is the talk's
// Timeline. The player alone runs `stepper`: it starts it with the playing screen and stops it
// when it leaves that screen.
//
// While the sound plays, the steps follow its played position: sample t shows while the sound
// plays from (t - 1) x 50 to t x 50 ms, so sample 1 shows as soon as the sound's first frame is
// heard (the window stays clear until then), `stepper` is set to tick at each 50 ms boundary, and a
// late tick shows the sample that belongs to the sound at that moment (the ones it missed are
// skipped). The main menu returns when the sound reaches the end of the last sample. Without a
// sound (the companion is missing or cannot be played) the stepper ticks every 50 ms, one sample a
// tick, and the tick that shows the last sample returns to the main menu.
class TalkPlayer {
public:
    TalkPlayer(AppState& state, SoundPlayer& sound, ScreenChanger& screens, FramePresenter& frames,
               Ticker& stepper);

    // The click, with the first file list's selection: open() then play(); nothing without a
    // selection.
    Result<> click(const FileSelection& file);
    // Reads the chosen talk into the state and readies its playback (the sound companion's path
    // in SoundPath), without starting it. A file that cannot be read or is no talk file fails (see
    // ReadTalkFile) and leaves the state and the screen as they were.
    Result<> open(const FileSelection& file);
    // Plays the talk opened last: the playing screen, its pictures and its sound companion.
    void play();
    // Ends a playback early: the sound is silenced, the pictures stop and the main menu returns.
    // Nothing off the playing screen.
    void stop();
    // One playback tick (the playback timer runs only on the playing screen).
    void tick();
    // The length in ticks of the talk opened last, 0 to 1200.
    int length() const;

private:
    AppState& state_;
    SoundPlayer& sound_;
    ScreenChanger& screens_;
    FramePresenter& frames_;
    Ticker& stepper_;
    bool followsSound_ = false;
    std::optional<Timeline> timeline_;  // of the talk playing

    void stepWithTheTimer();
    void stepWithTheSound(double playedMs);
    void present(int tick);
    void finish();
};

}  // namespace mumblo
