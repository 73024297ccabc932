#pragma once

#include <string>

#include "core/AppState.h"
#include "core/ScreenChanger.h"
#include "platform/MessageBoxService.h"

namespace mumblo {

// The save screen's "Save It!" button: writes <folder>/<name>.mbl and copies the accepted sound
// beside it as <folder>/<name>.mbs, then returns to the main menu.
class TalkSaver {
public:
    TalkSaver(AppState& state, MessageBoxService& boxes, ScreenChanger& screens);

    // The click, with the first directory list's open folder and the typed name.
    void click(const std::string& folder, const std::string& name);

private:
    AppState& state_;
    MessageBoxService& boxes_;
    ScreenChanger& screens_;
};

}  // namespace mumblo
