#include "talkfile/TalkPlayer.h"

#include <algorithm>

#include "core/FileKinds.h"
#include "talkfile/TalkFile.h"

namespace mumblo {

TalkPlayer::TalkPlayer(AppState& state, MessageBoxService& boxes, SoundPlayer& sound,
                       ScreenChanger& screens, FramePresenter& frames)
    : state_(state), boxes_(boxes), sound_(sound), screens_(screens), frames_(frames) {}

void TalkPlayer::click(const FileSelection& file) {
    if (!file.hasSelection()) {
        return;
    }
    // A file that cannot be read or is no talk file leaves the state and the screen as they were.
    if (const Result<> read = ReadTalkFile(state_, file.joinedPath()); !read.ok()) {
        boxes_.MsgBox(read.error(), MB_OK);
        return;
    }
    // The companion: the talk file's name with its last three characters turned into "mbs".
    const std::size_t kept = kSoundCompanionExtension.size();
    const std::size_t base = file.name.size() >= kept ? file.name.size() - kept : 0;
    state_.SoundPath =
        file.folder + "/" + file.name.substr(0, base) + std::string(kSoundCompanionExtension);
    state_.Tick = 0;
    state_.EndTick = state_.TalkTrack.length();
    screens_.changeScreen(Screen::PlayTalk);
    frames_.RenderPictureSets();
    // A missing or unplayable companion leaves the pictures to play on their own.
    sound_.sndPlaySound(state_.SoundPath, SND_ASYNC);
}

void TalkPlayer::tick() {
    ++state_.Tick;
    const int tick = state_.Tick.toInt();
    // An opened talk's length lies in 0..1200; the clamp keeps every read inside the track even so.
    const int end = std::clamp<int>(state_.EndTick.toInt(), 0, kMaxTicks);
    if (tick >= 1 && tick <= end) {
        const SmallValue frame = state_.TalkTrack(TrackRow::Frame, tick);
        const int set = state_.TalkTrack(TrackRow::Set, tick).toInt();
        // A set outside 1..4 names no surface: the frame on view stays.
        if ((frame == 1 || frame == 2) && set >= 1 && set <= kSetCount) {
            frames_.PresentFrame(set, frame.toInt());
        }
    }
    if (tick >= end) {
        screens_.changeScreen(Screen::MainMenu);
    }
}

}  // namespace mumblo
