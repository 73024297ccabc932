#pragma once

class QKeyEvent;

namespace mumblo {

// Virtual-key codes of the keys that the recording screen reads.
constexpr int VK_0 = 48;
constexpr int VK_1 = 49;
constexpr int VK_2 = 50;
constexpr int VK_3 = 51;
constexpr int VK_4 = 52;
constexpr int VK_Z = 90;
constexpr int VK_NUMPAD0 = 96;  // keypad digits 0 to 9 are 96 to 105

// The virtual-key code of a key event as the recording keys mean it: letters as their upper-case
// character code, main-row digits as their character code, whatever Shift or Caps Lock did to the
// reported symbol (Shift+1 reported as "!" is still 49, found from the key's XKB keycode when the
// event carries one); keypad digits give 96 to 105, and every other key gives 0.
int VirtualKeyCode(const QKeyEvent& event);

}  // namespace mumblo
