#include "talkfile/TalkPlayer.h"

namespace mumblo {

TalkPlayer::TalkPlayer(AppState& state, MessageBoxService& boxes, SoundPlayer& sound,
                       ScreenChanger& screens, FramePresenter& frames)
    : state_(state), boxes_(boxes), sound_(sound), screens_(screens), frames_(frames) {}

void TalkPlayer::click(const FileSelection&) {}
void TalkPlayer::tick() {}

}  // namespace mumblo
