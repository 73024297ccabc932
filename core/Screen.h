#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>

#include "core/SmallValue.h"

namespace mumblo {

// The seven screens of the main window, by the numbers stored in AppState::ScreenMode.
enum class Screen : std::int16_t {
    MainMenu = 1,
    ChoosePictures = 2,
    ChooseSound = 3,
    RecordTalk = 4,
    SaveTalk = 5,
    OpenTalk = 6,
    PlayTalk = 7,
};

constexpr Screen kFirstScreen = Screen::MainMenu;
constexpr Screen kLastScreen = Screen::PlayTalk;

// The number that ScreenMode stores for a screen.
constexpr std::int16_t ScreenNumber(Screen screen) {
    return static_cast<std::int16_t>(screen);
}

// Whether ScreenMode holds the number of `screen` (an empty value names no screen).
constexpr bool operator==(SmallValue mode, Screen screen) {
    return mode == ScreenNumber(screen);
}

// The screen whose number `mode` holds; nothing for an empty value or any other number.
std::optional<Screen> ScreenOf(SmallValue mode);

// The screen's name ("MainMenu", ...), for messages and test output.
const char* ScreenName(Screen screen);
std::ostream& operator<<(std::ostream& out, Screen screen);

}  // namespace mumblo
