#pragma once

namespace mumblo {

// Virtual-key codes of the keys that the recording screen reads. The window translates its
// toolkit's key events into these (app/KeyTranslation.h).
constexpr int VK_0 = 48;
constexpr int VK_1 = 49;
constexpr int VK_2 = 50;
constexpr int VK_3 = 51;
constexpr int VK_4 = 52;
constexpr int VK_Z = 90;
constexpr int VK_NUMPAD0 = 96;  // keypad digits 0 to 9 are 96 to 105

}  // namespace mumblo
