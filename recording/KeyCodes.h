#pragma once

class QKeyEvent;

namespace mumblo {

constexpr int VK_Z = 90;
constexpr int VK_1 = 49;
constexpr int VK_2 = 50;
constexpr int VK_3 = 51;
constexpr int VK_4 = 52;

// The virtual-key code of a key event as the recording keys mean it: letters as their upper-case
// character code, main-row digits as their character code, whatever Shift or Caps Lock did to the
// reported symbol (Shift+1 reported as "!" is still 49); keypad digits and every other key give a
// code that selects nothing (0 or a code above 255).
int VirtualKeyCode(const QKeyEvent& event);

}  // namespace mumblo
