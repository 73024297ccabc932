#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/PlayScreen.h"
#include "talk/TalkFile.h"
#include "tests/support/FakeTicker.h"
#include "tests/support/ListedFakes.h"
#include "tests/support/RecordingSoundPlayer.h"
#include "tests/support/ScriptedMessageBoxes.h"
#include "tests/support/Succeeded.h"
#include "tests/support/TempFolder.h"

namespace mumblo {
namespace {

using namespace test;

TEST(PlayScreen, TellsWhatItCannotPlayAndPlaysWithoutASoundAfterSayingSo) {
    struct Case {
        const char* what;
        int index;           // of the selection; -1 for none
        int length;          // of the talk written
        bool companion;      // its .mbs lies beside it
        std::string notice;  // the one box shown, or empty
        std::vector<Screen> screens;
    };
    const Case cases[] = {
        {"nothing chosen", -1, 10, true, "Please Select a Talk", {}},
        {"an empty talk", 0, 0, true, "This talk is empty.", {Screen::MainMenu}},
        {"no companion",
         0,
         10,
         false,
         "hello.mbs is missing: the talk plays without sound.",
         {Screen::PlayTalk}},
        {"a whole talk", 0, 10, true, "", {Screen::PlayTalk}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        auto talk = std::make_unique<AppState>();
        talk->TalkTrack.length() = static_cast<std::int16_t>(c.length);
        ASSERT_TRUE(Succeeded(WriteTalkFile(*talk, folder.file("hello.mbl"))));
        if (c.companion) {
            TempFolder::write(folder.file("hello.mbs"),
                              std::vector<std::uint8_t>{'R', 'I', 'F', 'F'});
        }
        auto state = std::make_unique<AppState>();
        state->ScreenMode = ScreenNumber(Screen::OpenTalk);
        ScriptedMessageBoxes boxes;
        RecordingSoundPlayer sound;
        ListedScreens screens{*state};
        ListedFrames frames;
        FakeTicker stepper;
        TalkPlayer player(*state, sound, screens, frames, stepper);
        PlayScreen play(player, *state, boxes, screens);

        play.click({c.index, folder.path(), c.index < 0 ? "" : "hello.mbl"});

        if (c.notice.empty()) {
            EXPECT_TRUE(boxes.shown.empty());
        } else {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, c.notice);
            EXPECT_EQ(boxes.shown[0].style, MB_OK);
        }
        EXPECT_EQ(screens.changes, c.screens);
        // Playing tries the companion even when it is missing: the pictures then run on the timer.
        EXPECT_EQ(sound.calls.size(), c.screens == std::vector<Screen>{Screen::PlayTalk} ? 1u : 0u);

        // Escape ends a playback and leaves the open screen, to the main menu either way.
        play.escape();
        EXPECT_EQ(state->ScreenMode, Screen::MainMenu);
    }
}

}  // namespace
}  // namespace mumblo
