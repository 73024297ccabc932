#include "talk/TalkPlayer.h"

#include <algorithm>

#include "core/FileKinds.h"
#include "talk/TalkFile.h"
#include "talk/TalkSave.h"
#include "talk/Timeline.h"

namespace mumblo {

namespace {
// How often playback looks whether the sound has begun to be heard.
constexpr int kStartPollMs = 2;
}  // namespace

TalkPlayer::TalkPlayer(AppState& state, SoundPlayer& sound, ScreenChanger& screens,
                       FramePresenter& frames, Ticker& stepper)
    : state_(state), sound_(sound), screens_(screens), frames_(frames), stepper_(stepper) {}

Result<> TalkPlayer::click(const FileSelection& file) {
    if (!file.hasSelection()) {
        return {};
    }
    if (Result<> opened = open(file); !opened.ok()) {
        return opened;
    }
    play();
    return {};
}

Result<> TalkPlayer::open(const FileSelection& file) {
    SettleTalkFolder(file.joinedPath());
    if (Result<> read = ReadTalkFile(state_, file.joinedPath()); !read.ok()) {
        return read;
    }
    timeline_.emplace(state_);
    state_.SoundPath = file.folder + "/" + SoundCompanionPath(file.name);
    return {};
}

void TalkPlayer::stop() {
    if (state_.ScreenMode != Screen::PlayTalk) {
        return;
    }
    sound_.stopSound();
    finish();
}

void TalkPlayer::play() {
    if (!timeline_) {
        return;
    }
    state_.Tick = 0;
    state_.EndTick = state_.TalkTrack.length();
    screens_.changeScreen(Screen::PlayTalk);
    stepper_.every(kTickMs);
    frames_.RenderPictureSets();
    // A missing or unplayable companion leaves the pictures to play on their own, on the timer.
    sound_.sndPlaySound(state_.SoundPath, SND_ASYNC);
    const std::optional<double> played = sound_.playedMilliseconds();
    followsSound_ = played.has_value();
    if (followsSound_) {
        stepWithTheSound(*played);
    }
}

void TalkPlayer::tick() {
    // A tick queued before the playing screen was left shows nothing.
    if (state_.ScreenMode != Screen::PlayTalk) {
        followsSound_ = false;
        return;
    }
    if (!followsSound_) {
        stepWithTheTimer();
        return;
    }
    const std::optional<double> played = sound_.playedMilliseconds();
    if (!played) {
        // The sound went away (replaced elsewhere): on with the plain timer.
        followsSound_ = false;
        stepper_.every(kTickMs);
        stepWithTheTimer();
        return;
    }
    stepWithTheSound(*played);
}

int TalkPlayer::length() const {
    return timeline_ ? timeline_->length() : 0;
}

void TalkPlayer::stepWithTheTimer() {
    ++state_.Tick;
    const int tick = state_.Tick.toInt();
    const int end = length();
    if (tick >= 1 && tick <= end) {
        present(tick);
    }
    if (tick >= end) {
        finish();
    }
}

void TalkPlayer::finish() {
    followsSound_ = false;
    stepper_.stop();
    screens_.changeScreen(Screen::MainMenu);
}

void TalkPlayer::stepWithTheSound(double playedMs) {
    const int shown = Timeline::SampleShown(playedMs);
    if (shown > length()) {
        // The sound has passed the end of the last sample (or there is none).
        finish();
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
    stepper_.once(Timeline::MsToNextBoundary(playedMs));
}

void TalkPlayer::present(int tick) {
    // Before the first picture of the talk the window stays as it is.
    if (const std::optional<SetFrame> shown = timeline_->onView(tick)) {
        frames_.PresentFrame(shown->set, shown->frame);
    }
}

}  // namespace mumblo
