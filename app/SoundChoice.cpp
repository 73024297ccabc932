/*
 * Previews a chosen wave file, polls until it has been heard to its end, then asks whether to
 * accept it as the talk's sound. previewing_ is the shared flag: a click, Escape or a poll tick
 * ends a running preview, while entering the screen stops one silently. The end time is taken from
 * the sound's length when the player reports one.
 */
#include "app/SoundChoice.h"

#include <cstdio>
#include <string>

#include "core/Talk.h"

namespace mumblo {

namespace {
constexpr const char* kInstruction = "Choose a *.wav file and Click Here";
constexpr const char* kPlaying = "Playing Sound...";
// Slack past the sound's own length before a preview is given up, so a late position report does
// not cut it short.
constexpr auto kStallAllowance = std::chrono::seconds(2);
// A preview whose length the player does not know ends when its position stops being reported,
// or at the latest this long after it began.
constexpr auto kLongestUnknownPreview = std::chrono::minutes(10);

double MillisecondsOf(const SoundPlayer::Length& length) {
    // Frames over rate gives milliseconds: 88200 frames at 44100 Hz is 2000 ms.
    return static_cast<double>(length.frames) * 1000.0 / length.rate;
}

std::string LongSoundNotice(const SoundPlayer::Length& length) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", MillisecondsOf(length) / 1000.0);
    return std::string("This sound lasts ") + seconds + " s: a talk keeps only its first minute.";
}
}  // namespace

SoundChoice::SoundChoice(AppState& state, MessageBoxService& boxes, SoundPlayer& sound,
                         ScreenChanger& screens, TextControl& button, Ticker& poll)
    : state_(state),
      boxes_(boxes),
      sound_(sound),
      screens_(screens),
      button_(button),
      poll_(poll) {}

void SoundChoice::enter() {
    // A preview still running when the screen is entered again is stopped without asking anything.
    if (previewing_) {
        previewing_ = false;
        poll_.stop();
        sound_.stopSound();
    }
    button_.setCaption(kInstruction);
}

void SoundChoice::click(const FileSelection& file) {
    if (previewing_) {
        endPreview();
        return;
    }
    if (!file.hasSelection()) {
        boxes_.MsgBox("Please Select a Sound");
        return;
    }
    const std::string path = file.joinedPath();
    if (!sound_.sndPlaySound(path, SND_ASYNC)) {
        // Nothing was heard, so there is nothing to accept: say why and keep SoundPath.
        boxes_.MsgBox("The sound \"" + file.name +
                      "\" cannot be played: it is missing, damaged or not a wave file.");
        button_.setCaption(kInstruction);
        return;
    }
    previewing_ = true;
    previewPath_ = path;
    previewLength_ = sound_.soundLength();
    const auto now = std::chrono::steady_clock::now();
    // The ten-minute limit holds unless the length is known; 88200 frames at 44100 Hz give now + 2
    // s + 2 s, so the preview ends 4 s later at the latest.
    giveUp_ = now + kLongestUnknownPreview;
    if (previewLength_ && previewLength_->rate > 0) {
        giveUp_ = now +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double, std::milli>(MillisecondsOf(*previewLength_))) +
                  kStallAllowance;
    }
    button_.setCaption(kPlaying);
    poll_.every(kPollMs);
}

bool SoundChoice::heardToEnd() const {
    // The deadline is checked first, so a position that keeps being reported cannot hold the
    // preview open past it.
    if (std::chrono::steady_clock::now() >= giveUp_) {
        return true;
    }
    const std::optional<double> played = sound_.playedMilliseconds();
    if (!played) {
        return true;  // the sound went away, or the player keeps no position
    }
    // With no known length, only the deadline or a lost position ends the preview.
    return previewLength_ && previewLength_->rate > 0 && *played >= MillisecondsOf(*previewLength_);
}

void SoundChoice::tick() {
    if (previewing_ && heardToEnd()) {
        endPreview();
    }
}

void SoundChoice::escape() {
    if (previewing_) {
        endPreview();
    } else {
        screens_.changeScreen(Screen::MainMenu);
    }
}

void SoundChoice::endPreview() {
    previewing_ = false;
    poll_.stop();
    sound_.stopSound();
    if (previewLength_ && previewLength_->rate > 0 &&
        MillisecondsOf(*previewLength_) > static_cast<double>(kMaxTicks) * kTickMs) {
        boxes_.MsgBox(LongSoundNotice(*previewLength_));
    }
    // Answering No keeps the screen and the earlier SoundPath, so another file can be tried.
    if (boxes_.MsgBox("Accept Sound?", MB_YESNO_QUESTION, "Natterbox") == IDYES) {
        state_.SoundPath = previewPath_;
        button_.setCaption(kInstruction);
        screens_.changeScreen(Screen::RecordTalk);
        return;
    }
    button_.setCaption(kInstruction);
}

}  // namespace mumblo
