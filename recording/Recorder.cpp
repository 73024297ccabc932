#include "recording/Recorder.h"

#include <algorithm>
#include <optional>

#include "core/VirtualKeys.h"
#include "talk/Timeline.h"

namespace mumblo {

namespace {
constexpr const char* kStart = "Start";
constexpr const char* kStop = "Stop";
}  // namespace

Recorder::Recorder(AppState& state, SoundPlayer& sound, FramePresenter& frames, TextControl& button,
                   Ticker& sampler)
    : state_(state), sound_(sound), frames_(frames), button_(button), sampler_(sampler) {}

Recorder::Step Recorder::click() {
    // The button's caption is the recording state: "Start" while idle, "Stop" while sampling.
    if (button_.caption() == kStart) {
        start();
        return Step::Started;
    }
    return stop();
}

void Recorder::start() {
    button_.setCaption(kStop);
    state_.Tick = 0;
    state_.CurrentSet = 1;
    state_.SecondFrameHeld = False;
    sampling_ = true;
    sampler_.every(kTickMs);
    // Without waiting: the sound plays on beside the window and replaces one still playing. A
    // sound that cannot be played leaves the sampler on its 50 ms timer.
    sound_.sndPlaySound(state_.SoundPath, SND_ASYNC);
    const std::optional<double> played = sound_.playedMilliseconds();
    followsSound_ = played.has_value();
    lastTick_ = kMaxTicks;
    endsWithSound_ = false;
    if (const std::optional<SoundPlayer::Length> length = sound_.soundLength();
        length && length->rate > 0) {
        const std::int64_t soundTicks = Timeline::TicksCovering(length->frames, length->rate);
        endsWithSound_ = soundTicks <= kMaxTicks;
        lastTick_ = static_cast<int>(std::min<std::int64_t>(soundTicks, kMaxTicks));
    }
    if (followsSound_) {
        followSound(*played);
    }
}

void Recorder::followSound(double playedMs) {
    sampler_.once(Timeline::MsToNextBoundary(playedMs));
}

Recorder::Step Recorder::stop() {
    sampler_.stop();
    sampling_ = false;
    button_.setCaption(kStart);
    state_.TalkTrack.length() = state_.Tick;
    return Step::Stopped;
}

void Recorder::catchUpWithSound() {
    if (!sampling_ || !followsSound_) {
        return;
    }
    const std::optional<double> played = sound_.playedMilliseconds();
    if (!played) {
        return;  // the tick goes on with the plain timer
    }
    const int due = std::min(Timeline::SamplesDue(*played), lastTick_ - 1);
    while (state_.Tick.toInt() < due) {
        takeSample();
    }
}

void Recorder::keyDown(int keyCode) {
    if (state_.ScreenMode == Screen::RecordTalk) {
        catchUpWithSound();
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
        catchUpWithSound();
        state_.SecondFrameHeld = False;
    }
    presentSelected();
}

Recorder::TickEnd Recorder::tick() {
    // A tick already queued when the recording stopped, or one after its last sample, writes
    // nothing: the track has no tick beyond 1200, the sound none beyond its end.
    if (!sampling_ || state_.Tick.toInt() >= lastTick_) {
        return TickEnd::None;
    }
    std::optional<double> played;
    if (followsSound_) {
        played = sound_.playedMilliseconds();
        if (!played) {
            // The sound went away (replaced elsewhere): on with the plain timer.
            followsSound_ = false;
            sampler_.every(kTickMs);
        }
    }
    const int due =
        std::min(played ? Timeline::SamplesDue(*played) : state_.Tick.toInt() + 1, lastTick_);
    while (state_.Tick.toInt() < due) {
        takeSample();
    }
    if (state_.Tick.toInt() == lastTick_) {
        // No tick may reach the sampler while the caller tells of the end.
        sampler_.stop();
        return endsWithSound_ ? TickEnd::SoundEnded : TickEnd::MinuteFull;
    }
    if (played) {
        followSound(*played);
    }
    return TickEnd::None;
}

void Recorder::takeSample() {
    ++state_.Tick;
    const int tick = state_.Tick.toInt();
    state_.TalkTrack(TrackRow::Frame, tick) =
        static_cast<std::int16_t>(state_.SecondFrameHeld != False ? 2 : 1);
    state_.TalkTrack(TrackRow::Set, tick) = state_.CurrentSet;
}

void Recorder::presentSelected() {
    frames_.PresentFrame(state_.CurrentSet, state_.SecondFrameHeld != False ? 2 : 1);
}

}  // namespace mumblo
