/*
 * Tests SoundChoice, the sound screen's handler, over fakes. A click with a selection plays the
 * file asynchronously, shows "Playing Sound..." on the button and starts a poll every 20. Each
 * tick compares the played position with the sound's length. At the end, or when the preview is
 * cut short by a second click or Escape, the poll stops and "Accept Sound?" is asked. Yes stores
 * the path and moves on to recording, No keeps the earlier path, and either way the button reads
 * the instruction again.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "app/SoundChoice.h"
#include "tests/support/FakeTicker.h"
#include "tests/support/ListedFakes.h"
#include "tests/support/RecordingSoundPlayer.h"
#include "tests/support/ScriptedMessageBoxes.h"

namespace mumblo {
namespace {

using namespace test;

// The button's caption whenever no preview is running.
constexpr const char* kInstruction = "Choose a *.wav file and Click Here";

// Also notes what the button read while the sound played.
class WatchedSoundPlayer : public RecordingSoundPlayer {
public:
    explicit WatchedSoundPlayer(const TextControl& button) : button_(button) {}
    // Records the caption at each play call before passing the call on to the recording fake.
    bool sndPlaySound(const std::string& path, unsigned flags) override {
        captionsWhilePlaying.push_back(button_.caption());
        return RecordingSoundPlayer::sndPlaySound(path, flags);
    }
    std::vector<std::string> captionsWhilePlaying;

private:
    const TextControl& button_;
};

// The sound screen's handler over fakes, built afresh for every case. `answers` are the answers
// to the boxes, in order. The sound is 2 s long unless a case says otherwise.
class SoundScreen {
public:
    // The earlier accepted path lets a case see whether the path was replaced. The length of 88200
    // frames at 44100 per second is 2 s, which the tests reach with a played value of 2000.
    explicit SoundScreen(std::deque<int> answers = {}) : boxes(std::move(answers)) {
        state->ScreenMode = ScreenNumber(Screen::ChooseSound);
        state->SoundPath = "/earlier/accepted.wav";
        // Records the button's caption each time a box is shown, to prove the caption is restored
        // only after the question.
        boxes.onShow = [this](const ScriptedMessageBoxes::Shown&) {
            captionsWhileAsking.push_back(button.caption());
        };
        sound.played = 0.0;
        sound.length = SoundPlayer::Length{88200, 44100};
    }
    // Copying is removed because members hold references to one another (sound to button, screens
    // and choice to state), and a copy would still point at the original's members.
    SoundScreen(const SoundScreen&) = delete;
    SoundScreen& operator=(const SoundScreen&) = delete;

    std::unique_ptr<AppState> state = std::make_unique<AppState>();
    ScriptedMessageBoxes boxes;
    ListedCaption button{kInstruction};
    WatchedSoundPlayer sound{button};
    ListedScreens screens{*state};
    FakeTicker poll;
    SoundChoice choice{*state, boxes, sound, screens, button, poll};
    std::vector<std::string> captionsWhileAsking;
};

// Mixes the fixture into the test so test bodies reach the fakes directly.
class SoundChoiceTest : public ::testing::Test, public SoundScreen {};

TEST_F(SoundChoiceTest, WithoutASelectionItAsksForOne) {
    choice.click({-1, "/sounds", ""});
    EXPECT_TRUE(sound.calls.empty());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Please Select a Sound");
    EXPECT_EQ(boxes.shown[0].style, MB_OK);
    EXPECT_EQ(boxes.shown[0].title, "");
    EXPECT_EQ(button.caption(), kInstruction);
    EXPECT_EQ(state->SoundPath, "/earlier/accepted.wav");
}

// Each case builds a fresh SoundScreen so the answers and records of one case cannot leak into the
// next.
TEST(SoundChoiceCases, PlaysBesideTheWindowAsksAtItsEndAndKeepsThePathOnlyOnYes) {
    struct Case {
        int answer;
        std::string folder;
        std::string soundPath;  // afterwards
        std::vector<Screen> screens;
    };
    const Case cases[] = {
        {IDNO, "/sounds", "/earlier/accepted.wav", {}},
        {IDYES, "/sounds", "/sounds/hello.wav", {Screen::RecordTalk}},
        // A folder ending in a separator is joined all the same.
        {IDYES, "/", "//hello.wav", {Screen::RecordTalk}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " answer " + std::to_string(c.answer));
        SoundScreen screen({c.answer});
        // The folder and the name are joined with "/" without trimming, so folder "/" gives
        // "//hello.wav".
        screen.choice.click({3, c.folder, "hello.wav"});

        ASSERT_EQ(screen.sound.calls.size(), 1u);
        EXPECT_EQ(screen.sound.calls[0].path, c.folder + "/hello.wav");
        EXPECT_EQ(screen.sound.calls[0].flags, SND_ASYNC);
        EXPECT_EQ(screen.button.caption(), "Playing Sound...");
        EXPECT_EQ(screen.poll.last(), "every 20");
        // Not asked before the sound's end.
        screen.sound.played = 1999.0;
        screen.choice.tick();
        EXPECT_TRUE(screen.boxes.shown.empty());
        EXPECT_TRUE(screen.choice.previewing());

        screen.sound.played = 2000.0;
        screen.choice.tick();
        EXPECT_FALSE(screen.choice.previewing());
        EXPECT_EQ(screen.poll.last(), "stop");
        ASSERT_EQ(screen.boxes.shown.size(), 1u);
        EXPECT_EQ(screen.boxes.shown[0].text, "Accept Sound?");
        EXPECT_EQ(screen.boxes.shown[0].style, MB_YESNO_QUESTION);
        EXPECT_EQ(screen.boxes.shown[0].title, "Natterbox");
        EXPECT_EQ(screen.captionsWhileAsking, std::vector<std::string>{"Playing Sound..."});
        EXPECT_EQ(screen.state->SoundPath, c.soundPath);
        EXPECT_EQ(screen.screens.changes, c.screens);
        // The next visit to the screen reads the instruction, whatever the answer.
        EXPECT_EQ(screen.button.caption(), kInstruction);
    }
}

TEST(SoundChoiceCases, APreviewCutShortStopsTheSoundAndAsksAtOnce) {
    // The button clicked again, and Escape, do the same.
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Escape" : "button");
        SoundScreen screen({IDYES});
        // The cut comes at 300, well before the 2 s end. The second click's file is neither played
        // nor stored; the path kept is the file already previewing.
        screen.choice.click({0, "/sounds", "long.wav"});
        screen.sound.played = 300.0;
        if (byEscape) {
            screen.choice.escape();
        } else {
            screen.choice.click({0, "/sounds", "other.wav"});
        }
        EXPECT_EQ(screen.sound.stops, 1);
        EXPECT_EQ(screen.sound.calls.size(), 1u);
        ASSERT_EQ(screen.boxes.shown.size(), 1u);
        EXPECT_EQ(screen.boxes.shown[0].text, "Accept Sound?");
        EXPECT_EQ(screen.state->SoundPath, "/sounds/long.wav");
        EXPECT_EQ(screen.screens.changes, std::vector<Screen>{Screen::RecordTalk});
    }
}

TEST_F(SoundChoiceTest, ASoundLongerThanAMinuteIsSaidToBeSoBeforeTheQuestion) {
    // 104 * 48000 + 24000 frames at 48000 per second is 104.5 s, over a minute, so a notice comes
    // before the question.
    sound.length = SoundPlayer::Length{104 * 48000 + 24000, 48000};
    boxes.answer(IDNO);
    choice.click({0, "/sounds", "long.wav"});
    choice.escape();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, "This sound lasts 104.5 s: a talk keeps only its first minute.");
    EXPECT_EQ(boxes.shown[1].text, "Accept Sound?");
}

TEST_F(SoundChoiceTest, EscapeWithoutAPreviewAndEnteringTheScreenAgain) {
    choice.escape();
    EXPECT_EQ(screens.changes, std::vector<Screen>{Screen::MainMenu});
    EXPECT_TRUE(boxes.shown.empty());

    // A preview left by another way ends with the screen; the caption is the instruction again.
    choice.click({0, "/sounds", "hello.wav"});
    // Entering the screen while a preview runs stops the sound and the poll and restores the
    // caption without asking.
    choice.enter();
    EXPECT_FALSE(choice.previewing());
    EXPECT_EQ(sound.stops, 1);
    EXPECT_EQ(poll.last(), "stop");
    EXPECT_EQ(button.caption(), kInstruction);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SoundChoiceTest, AFileThatCannotBePlayedIsNamedAndNotOffered) {
    // A file the player refuses gets one OK box naming it, with no preview and no change of path
    // or screen.
    sound.playable = false;
    choice.click({0, "/sounds", "broken.wav"});

    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find("broken.wav"), std::string::npos) << boxes.shown[0].text;
    EXPECT_EQ(boxes.shown[0].style, MB_OK);
    EXPECT_FALSE(choice.previewing());
    EXPECT_EQ(button.caption(), kInstruction);
    EXPECT_EQ(state->SoundPath, "/earlier/accepted.wav");
    EXPECT_TRUE(screens.changes.empty());
}

}  // namespace
}  // namespace mumblo
