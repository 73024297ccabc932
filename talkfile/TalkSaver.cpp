#include "talkfile/TalkSaver.h"

#include "core/FileKinds.h"
#include "platform/FileCopy.h"
#include "talkfile/TalkFile.h"
#include "talkfile/TalkName.h"

namespace mumblo {

TalkSaver::TalkSaver(AppState& state, MessageBoxService& boxes, ScreenChanger& screens)
    : state_(state), boxes_(boxes), screens_(screens) {}

void TalkSaver::click(const std::string& folder, const std::string& name) {
    // A refused name or a failed write leaves the user on this screen with the recording intact,
    // free to pick another folder or name.
    if (const Result<> named = CheckTalkName(name); !named.ok()) {
        boxes_.MsgBox(named.error(), MB_OK);
        return;
    }
    const std::string base = folder + "/" + name + ".";
    if (const auto failure = WriteTalkFile(state_, base + std::string(kTalkExtension))) {
        boxes_.MsgBox(*failure, MB_OK);
        return;
    }
    // The talk file is complete; a sound that cannot follow it is reported, and the talk stays.
    if (const auto failure =
            CopyFileReplacing(state_.SoundPath, base + std::string(kSoundCompanionExtension))) {
        boxes_.MsgBox("The talk was saved without its sound.\n\n" + *failure, MB_OK);
    }
    screens_.changeScreen(Screen::MainMenu);
}

}  // namespace mumblo
