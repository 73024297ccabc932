#include "talkfile/TalkPlayer.h"

#include <algorithm>

#include "core/FileKinds.h"
#include "core/SoundTicks.h"
#include "talkfile/TalkFile.h"

namespace mumblo {

namespace {
constexpr int kStepperIntervalMs = 50;
// How often playback looks whether the sound has begun to be heard.
constexpr int kStartPollMs = 2;
}  // namespace

TalkPlayer::TalkPlayer(AppState& state, MessageBoxService& boxes, SoundPlayer& sound,
                       ScreenChanger& screens, FramePresenter& frames, Ticker& stepper)
    : state_(state),
      boxes_(boxes),
      sound_(sound),
      screens_(screens),
      frames_(frames),
      stepper_(stepper) {}

void TalkPlayer::click(const FileSelection& file) {
    if (!file.hasSelection()) {
        return;
    }
    // A file that cannot be read or is no talk file leaves the state and the screen as they were.
    if (const Result<> read = ReadTalkFile(state_, file.joinedPath()); !read.ok()) {
        boxes_.MsgBox(read.error(), MB_OK);
        return;
    }
    state_.SoundPath = file.folder + "/" + SoundCompanionPath(file.name);
    state_.Tick = 0;
    state_.EndTick = state_.TalkTrack.length();
    screens_.changeScreen(Screen::PlayTalk);
    frames_.RenderPictureSets();
    // A missing or unplayable companion leaves the pictures to play on their own, on the timer
    // the playing screen started.
    sound_.sndPlaySound(state_.SoundPath, SND_ASYNC);
    const std::optional<double> played = sound_.playedMilliseconds();
    followsSound_ = played.has_value();
    if (followsSound_) {
        stepWithTheSound(*played);
    }
}

void TalkPlayer::tick() {
    if (!followsSound_) {
        stepWithTheTimer();
        return;
    }
    // A tick queued before the playing screen was left shows nothing.
    if (state_.ScreenMode != Screen::PlayTalk) {
        followsSound_ = false;
        return;
    }
    const std::optional<double> played = sound_.playedMilliseconds();
    if (!played) {
        // The sound went away (replaced elsewhere): on with the plain timer.
        followsSound_ = false;
        stepper_.every(kStepperIntervalMs);
        stepWithTheTimer();
        return;
    }
    stepWithTheSound(*played);
}

int TalkPlayer::length() const {
    // An opened talk's length lies in 0..1200; the clamp keeps every read inside the track even so.
    return std::clamp<int>(state_.EndTick.toInt(), 0, kMaxTicks);
}

void TalkPlayer::stepWithTheTimer() {
    ++state_.Tick;
    const int tick = state_.Tick.toInt();
    const int end = length();
    if (tick >= 1 && tick <= end) {
        present(tick);
    }
    if (tick >= end) {
        screens_.changeScreen(Screen::MainMenu);
    }
}

void TalkPlayer::stepWithTheSound(double playedMs) {
    const int shown = sound_ticks::SampleShown(playedMs);
    if (shown > length()) {
        // The sound has passed the end of the last sample (or there is none).
        followsSound_ = false;
        screens_.changeScreen(Screen::MainMenu);
        return;
    }
    if (playedMs <= 0.0) {
        // Not a frame of the sound heard yet: sample 1 shows with its first frame.
        stepper_.once(kStartPollMs);
        return;
    }
    if (shown > state_.Tick.toInt()) {
        state_.Tick = static_cast<std::int16_t>(shown);
        present(shown);
    }
    stepper_.once(sound_ticks::MsToNextBoundary(playedMs));
}

void TalkPlayer::present(int tick) {
    const SmallValue frame = state_.TalkTrack(TrackRow::Frame, tick);
    const int set = state_.TalkTrack(TrackRow::Set, tick).toInt();
    // An empty cell, or a set outside 1..4, names no surface: the frame on view stays.
    if ((frame == 1 || frame == 2) && set >= 1 && set <= kSetCount) {
        frames_.PresentFrame(set, frame.toInt());
    }
}

}  // namespace mumblo
