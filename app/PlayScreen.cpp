/*
 * Turns the Play click into notices around the TalkPlayer, stopping at the first problem: no
 * selection, a file that will not open, an empty talk. Escape stops playback on the play screen
 * and otherwise leaves for the main menu.
 */
#include "app/PlayScreen.h"

#include <filesystem>

#include "app/Wording.h"
#include "platform/RegularFile.h"

namespace mumblo {

void PlayScreen::click(const FileSelection& file) {
    if (!file.hasSelection()) {
        boxes_.MsgBox("Please Select a Talk");
        return;
    }
    if (const Result<> opened = player_.open(file); !opened.ok()) {
        boxes_.MsgBox(wording::TalkFileProblem(opened.why()), MB_OK);
        return;
    }
    if (player_.length() == 0) {
        boxes_.MsgBox("This talk is empty.");
        screens_.changeScreen(Screen::MainMenu);
        return;
    }
    // SoundPath is read after open, so it is the path the talk just opened named; a missing sound
    // only warns, and play still runs.
    if (KindOf(state_.SoundPath) == FileKind::Missing) {
        const std::string companion = std::filesystem::path(state_.SoundPath).filename().string();
        boxes_.MsgBox(companion + " is missing: the talk plays without sound.");
    }
    player_.play();
}

void PlayScreen::escape() {
    if (state_.ScreenMode == Screen::PlayTalk) {
        player_.stop();
    } else {
        screens_.changeScreen(Screen::MainMenu);
    }
}

}  // namespace mumblo
