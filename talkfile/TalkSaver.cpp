#include "talkfile/TalkSaver.h"

namespace mumblo {

TalkSaver::TalkSaver(AppState& state, MessageBoxService& boxes, ScreenChanger& screens)
    : state_(state), boxes_(boxes), screens_(screens) {}

void TalkSaver::click(const std::string&, const std::string&) {}

}  // namespace mumblo
