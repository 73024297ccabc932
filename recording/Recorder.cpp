#include "recording/Recorder.h"

#include "core/VirtualKeys.h"

namespace mumblo {

namespace {
constexpr const char* kStart = "Start";
constexpr const char* kStop = "Stop";
}  // namespace

Recorder::Recorder(AppState& state, MessageBoxService& boxes, SoundPlayer& sound,
                   ScreenChanger& screens, FramePresenter& frames, TextControl& button,
                   QTimer& timer1)
    : state_(state),
      boxes_(boxes),
      sound_(sound),
      screens_(screens),
      frames_(frames),
      button_(button),
      timer1_(timer1) {}

void Recorder::click() {
    // The button's caption is the recording state: "Start" while idle, "Stop" while sampling.
    if (button_.caption() == kStart) {
        start();
    } else {
        stop();
    }
}

void Recorder::start() {
    button_.setCaption(kStop);
    state_.Tick = 0;
    state_.CurrentSet = 1;
    state_.SecondFrameHeld = False;
    timer1_.start();
    // Without waiting: the sound plays on beside the window and replaces one still playing. The
    // file was heard when it was accepted, so the result is not looked at.
    sound_.sndPlaySound(state_.SoundPath, SND_ASYNC);
}

void Recorder::stop() {
    timer1_.stop();
    button_.setCaption(kStart);
    state_.TalkTrack.length() = state_.Tick;
    if (boxes_.MsgBox("Are you happy with the recording?", MB_YESNO_QUESTION, "Natterbox") ==
        IDYES) {
        screens_.changeScreen(Screen::SaveTalk);
    }
}

void Recorder::keyDown(int keyCode) {
    if (state_.ScreenMode == Screen::RecordTalk) {
        const int sets = state_.SetCount.toInt();
        switch (keyCode) {
            case VK_Z:
                state_.SecondFrameHeld = True;
                break;
            case VK_1:
                state_.CurrentSet = 1;
                break;
            case VK_2:
            case VK_3:
            case VK_4: {
                const int set = keyCode - VK_1 + 1;
                if (sets >= set) {
                    state_.CurrentSet = static_cast<std::int16_t>(set);
                }
                break;
            }
            default:
                break;
        }
    }
    presentSelected();
}

void Recorder::keyUp(int keyCode) {
    if (state_.ScreenMode == Screen::RecordTalk && keyCode == VK_Z) {
        state_.SecondFrameHeld = False;
    }
    presentSelected();
}

void Recorder::tick() {
    // A tick already queued when the sampler was switched off, or one after the last sample of
    // the minute, writes nothing: the track has no tick beyond 1200.
    if (!timer1_.isActive() || state_.Tick.toInt() >= kMaxTicks) {
        return;
    }
    ++state_.Tick;
    const int tick = state_.Tick.toInt();
    state_.TalkTrack(TrackRow::Frame, tick) =
        static_cast<std::int16_t>(state_.SecondFrameHeld != False ? 2 : 1);
    state_.TalkTrack(TrackRow::Set, tick) = state_.CurrentSet;
    if (tick == kMaxTicks) {
        // No tick may reach the sampler while the notice is up; the stop path that follows the
        // notice switches the sampler off for good.
        timer1_.stop();
        boxes_.MsgBox("1 Minute Limit Reached");
        click();
    }
}

void Recorder::presentSelected() {
    frames_.PresentFrame(state_.CurrentSet, state_.SecondFrameHeld != False ? 2 : 1);
}

}  // namespace mumblo
