#include <gtest/gtest.h>

#include <memory>

#include "core/AppState.h"
#include "recording/Recorder.h"
#include "talk/TalkFile.h"
#include "talk/TalkPlayer.h"
#include "tests/support/FakeTicker.h"
#include "tests/support/ListedFakes.h"
#include "tests/support/RecordingSoundPlayer.h"
#include "tests/support/SoundDriver.h"
#include "tests/support/Succeeded.h"
#include "tests/support/TempFolder.h"

// Recording and playback meet through the talk file and the sound's position.

namespace mumblo {
namespace {

// The round trip: Z pressed at a moment of the sound shows the second frame in playback at most
// one sample early and never late, however the ticks were held up while recording or playing.
TEST(RecordingAndPlayback, APressShowsInPlaybackUpToOneSampleEarlyAndNeverLate) {
    struct Case {
        double pressAt;      // ms of the sound
        double recordStall;  // the recording's ticks held up for 100 ms until here (0: none)
        double playStall;    // the playback's ticks held up for 100 ms until here (0: none)
    };
    const Case cases[] = {
        {120, 0, 0},  {150, 0, 0},   {150.5, 0, 0}, {199.9, 0, 0},
        {1049, 0, 0}, {333, 310, 0}, {333, 0, 290}, {2000, 1930, 1700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "press at " << c.pressAt << ", stalls " << c.recordStall
                                        << " / " << c.playStall);
        test::TempFolder folder;
        auto state = std::make_unique<AppState>();
        test::RecordingSoundPlayer sound;
        test::ListedScreens screens{*state};
        test::ListedFrames frames;
        test::ListedCaption button{"Start"};
        test::FakeTicker ticker;
        state->ScreenMode = ScreenNumber(Screen::RecordTalk);
        state->SetCount = 1;

        Recorder recorder(*state, sound, frames, button, ticker);
        sound.played = 0.0;
        recorder.click();
        test::SoundDriver recording(sound, ticker, [&] { recorder.tick(); });
        recording.startAt(0);
        if (c.recordStall > 0) {
            recording.runTo(c.recordStall - 100);
            recording.stallTo(c.recordStall);
        }
        recording.runTo(c.pressAt);
        recorder.keyDown(90);
        recording.runTo(c.pressAt + 500);
        recorder.click();
        ASSERT_TRUE(test::Succeeded(WriteTalkFile(*state, folder.file("t.mbl"))));

        state->ScreenMode = ScreenNumber(Screen::OpenTalk);
        test::ListedFrames shown;
        TalkPlayer player(*state, sound, screens, shown, ticker);
        sound.played = 0.0;
        ASSERT_TRUE(player.click({0, folder.path(), "t.mbl"}).ok());
        test::SoundDriver playback(sound, ticker, [&] { player.tick(); });
        playback.startAt(0);
        double secondFrameAt = -1;
        auto watch = [&](double until) {
            while (secondFrameAt < 0 && playback.now() < until) {
                playback.runTo(playback.now() + 0.5);
                if (!shown.presented.empty() && shown.presented.back().back() == '2') {
                    secondFrameAt = playback.now();
                }
            }
        };
        if (c.playStall > 0) {
            watch(c.playStall - 100);
            playback.stallTo(c.playStall);
        }
        watch(c.pressAt + 500);
        ASSERT_GE(secondFrameAt, 0) << "the second frame never showed";
        const double early = c.pressAt - secondFrameAt;
        EXPECT_GE(early, 0.0);
        EXPECT_LT(early, 50.0);
    }
}

}  // namespace
}  // namespace mumblo
