#pragma once

#include <string>

#include "core/AppState.h"
#include "core/ScreenChanger.h"
#include "platform/MessageBoxService.h"

namespace mumblo {

// The save screen's "Save It!" button (over TalkSave, which does the work): writes
// <folder>/<name>.mbl and copies the accepted sound beside it as <folder>/<name>.mbs, then returns
// to the main menu. The two files are prepared completely, then put in place back to back, the
// sound first, under a lock on the folder. When the sound cannot be read, the talk is saved alone
// and the user told; if an older sound of that name lies there, the user is asked first whether to
// save without a sound and remove it. A talk of that name already there is replaced only when the
// user says so.
class TalkSaver {
public:
    TalkSaver(AppState& state, MessageBoxService& boxes, ScreenChanger& screens);

    // The click, with the first directory list's open folder and the typed name.
    void click(const std::string& folder, const std::string& name);
    // Escape: asks whether to discard the recording; on Yes, back to the main menu.
    void escape();

private:
    AppState& state_;
    MessageBoxService& boxes_;
    ScreenChanger& screens_;
};

}  // namespace mumblo
