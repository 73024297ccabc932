#pragma once

#include <cstdint>
#include <vector>

#include "app/AppState.h"
#include "app/ScreenChanger.h"

namespace mumblo::test {

// Changes screens as the main window does (the number goes into ScreenMode) and remembers every
// change.
class RecordingScreens : public ScreenChanger {
public:
    explicit RecordingScreens(AppState& state) : state_(state) {}
    void changeScreen(int screen) override {
        state_.ScreenMode = static_cast<std::int16_t>(screen);
        changes.push_back(screen);
    }

    std::vector<int> changes;

private:
    AppState& state_;
};

}  // namespace mumblo::test
