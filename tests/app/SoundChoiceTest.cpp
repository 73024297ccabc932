#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "app/SoundChoice.h"
#include "tests/support/ListedFakes.h"
#include "tests/support/RecordingSoundPlayer.h"
#include "tests/support/ScriptedMessageBoxes.h"

namespace mumblo {
namespace {

using namespace test;

constexpr const char* kInstruction = "Choose a *.wav file and Click Here";

// Also notes what the button read while the sound played.
class WatchedSoundPlayer : public RecordingSoundPlayer {
public:
    explicit WatchedSoundPlayer(const TextControl& button) : button_(button) {}
    bool sndPlaySound(const std::string& path, unsigned flags) override {
        captionsWhilePlaying.push_back(button_.caption());
        return RecordingSoundPlayer::sndPlaySound(path, flags);
    }
    std::vector<std::string> captionsWhilePlaying;

private:
    const TextControl& button_;
};

// The sound screen's handler over fakes, built afresh for every case. `answers` are the answers
// to "Accept Sound?", in order.
class SoundScreen {
public:
    explicit SoundScreen(std::deque<int> answers = {}) : boxes(std::move(answers)) {
        state->ScreenMode = ScreenNumber(Screen::ChooseSound);
        state->SoundPath = "/earlier/accepted.wav";
        boxes.onShow = [this](const ScriptedMessageBoxes::Shown&) {
            captionsWhileAsking.push_back(button.caption());
        };
    }
    SoundScreen(const SoundScreen&) = delete;
    SoundScreen& operator=(const SoundScreen&) = delete;

    std::unique_ptr<AppState> state = std::make_unique<AppState>();
    ScriptedMessageBoxes boxes;
    ListedCaption button{kInstruction};
    WatchedSoundPlayer sound{button};
    ListedScreens screens{*state};
    SoundChoice choice{*state, boxes, sound, screens, button};
    std::vector<std::string> captionsWhileAsking;
};

class SoundChoiceTest : public ::testing::Test, public SoundScreen {};

TEST_F(SoundChoiceTest, WithoutASelectionNothingHappens) {
    choice.click({-1, "/sounds", ""});
    EXPECT_TRUE(sound.calls.empty());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(button.history.empty());
    EXPECT_EQ(button.caption(), kInstruction);
    EXPECT_EQ(state->SoundPath, "/earlier/accepted.wav");
}

TEST(SoundChoiceCases, PlaysToTheEndThenAsksAndKeepsThePathOnlyOnYes) {
    struct Case {
        int answer;
        std::string folder;
        std::string soundPath;  // afterwards
        std::vector<Screen> screens;
        std::string caption;  // afterwards
    };
    const Case cases[] = {
        {IDNO, "/sounds", "/earlier/accepted.wav", {}, kInstruction},
        {IDYES, "/sounds", "/sounds/hello.wav", {Screen::RecordTalk}, "Playing Sound..."},
        // A folder ending in a separator is joined all the same.
        {IDYES, "/", "//hello.wav", {Screen::RecordTalk}, "Playing Sound..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " answer " + std::to_string(c.answer));
        SoundScreen screen({c.answer});
        screen.choice.click({3, c.folder, "hello.wav"});

        ASSERT_EQ(screen.sound.calls.size(), 1u);
        EXPECT_EQ(screen.sound.calls[0].path, c.folder + "/hello.wav");
        EXPECT_EQ(screen.sound.calls[0].flags, SND_SYNC);
        EXPECT_EQ(screen.sound.captionsWhilePlaying, std::vector<std::string>{"Playing Sound..."});
        ASSERT_EQ(screen.boxes.shown.size(), 1u);
        EXPECT_EQ(screen.boxes.shown[0].text, "Accept Sound?");
        EXPECT_EQ(screen.boxes.shown[0].style, MB_YESNO_QUESTION);
        EXPECT_EQ(screen.boxes.shown[0].title, "Natterbox");
        EXPECT_EQ(screen.captionsWhileAsking, std::vector<std::string>{"Playing Sound..."});
        EXPECT_EQ(screen.state->SoundPath, c.soundPath);
        EXPECT_EQ(screen.screens.changes, c.screens);
        EXPECT_EQ(screen.button.caption(), c.caption);
    }
}

TEST_F(SoundChoiceTest, AFileThatCannotBePlayedIsNamedAndNotOffered) {
    sound.playable = false;
    choice.click({0, "/sounds", "broken.wav"});

    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find("broken.wav"), std::string::npos) << boxes.shown[0].text;
    EXPECT_EQ(boxes.shown[0].style, MB_OK);
    EXPECT_EQ(sound.captionsWhilePlaying, std::vector<std::string>{"Playing Sound..."});
    EXPECT_EQ(button.caption(), kInstruction);
    EXPECT_EQ(state->SoundPath, "/earlier/accepted.wav");
    EXPECT_TRUE(screens.changes.empty());
}

}  // namespace
}  // namespace mumblo
