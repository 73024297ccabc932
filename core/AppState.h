#pragma once

#include <cstdint>

#include "core/Screen.h"
#include "core/SmallValue.h"
#include "core/Talk.h"

namespace mumblo {

// Flag values of the 16-bit flags: any value other than False counts as true.
constexpr std::int16_t True = -1;
constexpr std::int16_t False = 0;

// The running program's one state record: the talk being made or played, and the screens' own
// state. It is large (5 MB of pixels): keep it on the heap.
struct AppState : Talk {
    SmallValue ScreenMode;
    SmallValue Tick;
    SmallValue EndTick;
    std::int16_t SecondFrameHeld = False;  // True while Z is held on the recording screen
    std::int16_t CurrentSet = 0;           // the set shown on the recording screen, 1 to 4
};

}  // namespace mumblo
