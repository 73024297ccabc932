#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/AppState.h"
#include "core/FramePresenter.h"
#include "core/ScreenChanger.h"
#include "core/TextControl.h"

namespace mumblo::test {

// Screen changes stored into ScreenMode, as the main window does, and listed.
class ListedScreens : public ScreenChanger {
public:
    explicit ListedScreens(AppState& state) : state_(state) {}
    void changeScreen(Screen screen) override {
        state_.ScreenMode = ScreenNumber(screen);
        changes.push_back(screen);
    }
    std::vector<Screen> changes;

private:
    AppState& state_;
};

// A caption that remembers every text it was given.
class ListedCaption : public TextControl {
public:
    explicit ListedCaption(std::string text) : text_(std::move(text)) {}
    std::string caption() const override { return text_; }
    void setCaption(const std::string& text) override {
        text_ = text;
        history.push_back(text);
    }
    std::vector<std::string> history;

private:
    std::string text_;
};

// Presented frames as "set.frame" entries; painting is only counted.
class ListedFrames : public FramePresenter {
public:
    void RenderPictureSets() override { ++paintings; }
    void PresentFrame(int set, int frame) override {
        presented.push_back(std::to_string(set) + "." + std::to_string(frame));
    }
    std::vector<std::string> presented;
    int paintings = 0;
};

}  // namespace mumblo::test
