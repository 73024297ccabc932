#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/AppState.h"
#include "core/FileSelection.h"
#include "core/ScreenChanger.h"
#include "core/TextControl.h"
#include "core/Ticker.h"
#include "platform/MessageBoxService.h"
#include "platform/SoundPlayer.h"

namespace mumblo {

// The sound screen's button: plays the selected wave file as a preview, then asks "Accept Sound?"
// and, on Yes, keeps its path in SoundPath and opens the recording screen. The preview plays
// beside the window, which stays usable: clicking the button again, or Escape, cuts it short and
// asks at once. A sound longer than a talk's minute is said to be so before the question.
class SoundChoice {
public:
    // `poll` ticks while a preview plays, to notice its end.
    SoundChoice(AppState& state, MessageBoxService& boxes, SoundPlayer& sound,
                ScreenChanger& screens, TextControl& button, Ticker& poll);

    // The click, with the first file list's selection: starts the preview, or ends the one
    // playing. Without a selection it asks for one.
    void click(const FileSelection& file);
    // One poll tick: asks once the preview has been heard to its end.
    void tick();
    // Escape: ends a preview and asks; else back to the main menu.
    void escape();
    // The screen was entered: no preview plays and the button reads its instruction.
    void enter();
    bool previewing() const { return previewing_; }

    // How often a playing preview is looked at.
    static constexpr int kPollMs = 20;

private:
    void endPreview();
    bool heardToEnd() const;

    AppState& state_;
    MessageBoxService& boxes_;
    SoundPlayer& sound_;
    ScreenChanger& screens_;
    TextControl& button_;
    Ticker& poll_;
    bool previewing_ = false;
    std::string previewPath_;
    std::optional<SoundPlayer::Length> previewLength_;
    // A device that stops taking sound must not hold the preview for ever: it ends at the latest
    // this long after the sound's own length.
    std::chrono::steady_clock::time_point giveUp_;
};

}  // namespace mumblo
