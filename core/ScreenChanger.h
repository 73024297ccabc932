#pragma once

#include "core/Screen.h"

namespace mumblo {

// Changes the screen the only way the program does: stores the screen's number in ScreenMode,
// then lays the screen out. Implemented by the main window.
class ScreenChanger {
public:
    virtual ~ScreenChanger() = default;
    virtual void changeScreen(Screen screen) = 0;
};

}  // namespace mumblo
