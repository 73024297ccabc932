#pragma once

#include "core/VirtualKeys.h"

class QKeyEvent;

namespace mumblo {

// The virtual-key code of a key event as the recording keys mean it: letters as their upper-case
// character code, main-row digits as their character code, whatever Shift or Caps Lock did to the
// reported symbol (Shift+1 reported as "!" is still 49, found from the key's XKB keycode when the
// event carries one); keypad digits give 96 to 105, and every other key gives 0.
int VirtualKeyCode(const QKeyEvent& event);

}  // namespace mumblo
