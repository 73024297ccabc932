/*
 * Maps the number held in a SmallValue to a Screen and back, and names screens for messages and
 * stream output.
 */
#include "core/Screen.h"

#include <ostream>

namespace mumblo {

std::optional<Screen> ScreenOf(SmallValue mode) {
    // An empty mode, or any number outside 1 to 7, gives nothing: 8 or 0 give none, while 3 gives
    // ChooseSound.
    const int number = mode.toInt();
    if (mode.isEmpty() || number < ScreenNumber(kFirstScreen) ||
        number > ScreenNumber(kLastScreen)) {
        return std::nullopt;
    }
    return static_cast<Screen>(number);
}

const char* ScreenName(Screen screen) {
    switch (screen) {
        case Screen::MainMenu:
            return "MainMenu";
        case Screen::ChoosePictures:
            return "ChoosePictures";
        case Screen::ChooseSound:
            return "ChooseSound";
        case Screen::RecordTalk:
            return "RecordTalk";
        case Screen::SaveTalk:
            return "SaveTalk";
        case Screen::OpenTalk:
            return "OpenTalk";
        case Screen::PlayTalk:
            return "PlayTalk";
    }
    return "?";
}

std::ostream& operator<<(std::ostream& out, Screen screen) {
    const int number = ScreenNumber(screen);
    // A Screen cast from an out-of-range number prints as, say, Screen(9) rather than ScreenName's
    // "?".
    if (number < ScreenNumber(kFirstScreen) || number > ScreenNumber(kLastScreen)) {
        return out << "Screen(" << number << ")";
    }
    return out << ScreenName(screen);
}

}  // namespace mumblo
