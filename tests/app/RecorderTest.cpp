/*
 * Drives the recording screen's Recorder through fakes: scripted message-box answers, a sound
 * player whose played position each test sets, a ticker that logs its orders, a listed caption and
 * listed frames. Scripts of clicks, ticks and key codes run through a rig, and the tests read the
 * talk track cell by cell, along with the boxes shown, the sound calls and the sampler orders.
 * Together they cover how keys choose the sampled frame and set, restarts, the 1200-tick minute,
 * samples paced by the sound's played position, ending at the sound's last frame, escape, and the
 * fixed-timer fallback.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <sstream>

#include "app/RecordingScreen.h"
#include "tests/support/FakeTicker.h"
#include "tests/support/ListedFakes.h"
#include "tests/support/RecordingSoundPlayer.h"
#include "tests/support/ScriptedMessageBoxes.h"
#include "tests/support/SoundDriver.h"

namespace mumblo {
namespace {

using namespace test;

// The recording screen's handler over fakes, built afresh for every case. `answers` are the
// answers to the questions, in order.
class RecordingRig {
public:
    // Answers are consumed in order; onShow logs the sampler state and caption at each box, so
    // tests can check that sampling stopped before a question and what the button read.
    explicit RecordingRig(std::deque<int> answers) : boxes(std::move(answers)) {
        state->ScreenMode = ScreenNumber(Screen::RecordTalk);
        state->CurrentSet = 1;
        state->SoundPath = "/sounds/talk.wav";
        boxes.onShow = [this](const ScriptedMessageBoxes::Shown&) {
            timerActiveWhileShown.push_back(sampler.active);
            captionWhileShown.push_back(button.caption());
        };
    }
    // onShow captures this, so a copy would keep logging into the original rig.
    RecordingRig(const RecordingRig&) = delete;
    RecordingRig& operator=(const RecordingRig&) = delete;

    // Runs a script of steps separated by blanks: "c" click, "t" one tick, "t<n>" n ticks,
    // "d<code>" key-down, "u<code>" key-up. After every step the caption reads "Stop" exactly
    // while the sampler runs.
    void run(const std::string& script) {
        std::istringstream steps(script);
        std::string step;
        while (steps >> step) {
            // A bare letter counts as 1; "t3" gives three ticks and "d90" a key-down with code 90.
            const int number = step.size() > 1 ? std::stoi(step.substr(1)) : 1;
            switch (step[0]) {
                case 'c':
                    recording.click();
                    break;
                case 't':
                    for (int i = 0; i < number; ++i) {
                        recording.tick();
                    }
                    break;
                case 'd':
                    recorder.keyDown(number);
                    break;
                case 'u':
                    recorder.keyUp(number);
                    break;
                default:
                    FAIL() << "bad step " << step;
            }
            // The caption check runs after every step, so a mismatch names the step that caused
            // it.
            ASSERT_EQ(button.caption() == "Stop", sampler.active) << "after " << step;
        }
    }

    // The length cell, as cells() shows it.
    std::string length() const { return cells(TrackRow::Frame, 0, 0); }

    // The cells of one row at ticks from..to, one character each: the digit, or "." when empty.
    std::string cells(TrackRow row, int from, int to) const {
        std::string s;
        for (int t = from; t <= to; ++t) {
            const SmallValue v = state->TalkTrack(row, t);
            // Values are written as single digits; an empty cell shows as '.', so "111....." means
            // three samples of 1.
            s += v.isEmpty() ? '.' : static_cast<char>('0' + v.toInt());
        }
        return s;
    }

    // Members are built in declaration order, so state and every fake exist before recorder and
    // recording take references to them.
    std::unique_ptr<AppState> state = std::make_unique<AppState>();
    ScriptedMessageBoxes boxes;
    RecordingSoundPlayer sound;
    ListedScreens screens{*state};
    ListedFrames frames;
    ListedCaption button{"Start"};
    FakeTicker sampler;
    Recorder recorder{*state, sound, frames, button, sampler};
    RecordingScreen recording{recorder, boxes, screens};
    std::vector<bool> timerActiveWhileShown;
    std::vector<std::string> captionWhileShown;
};

// Every question is answered No.
class RecorderTest : public ::testing::Test, public RecordingRig {
protected:
    // Four No answers: no case here ever reaches the saving screen.
    RecorderTest() : RecordingRig({IDNO, IDNO, IDNO, IDNO}) {}
};

// The first Stop is answered No, the second Yes.
class RecorderNoThenYesTest : public ::testing::Test, public RecordingRig {
protected:
    RecorderNoThenYesTest() : RecordingRig({IDNO, IDYES}) {}
};

// Case 2 traced: tick 1 writes frame 1, Z held over ticks 2 to 4 writes 2, and after its release
// tick 5 writes 1, so "12221" with length 5.
TEST(RecorderCases, KeysSelectTheSampledFrameAndSet) {
    struct Case {
        const char* label;
        int setCount;
        Screen screen;
        const char* script;
        const char* length;  // the length cell
        const char* frames;  // TalkTrack(TrackRow::Frame, 1..8)
        const char* sets;    // TalkTrack(TrackRow::Set, 1..8)
    };
    const Case cases[] = {
        {"keys before Start write nothing; Start selects set 1, frame 1", 2, Screen::RecordTalk,
         "d90 d50 c t3 c", "3", "111.....", "111....."},
        {"Z held over three ticks; its repeats add no samples", 1, Screen::RecordTalk,
         "c t d90 t d90 t d90 t u90 t c", "5", "12221...", "11111..."},
        {"digits above the set count are ignored", 2, Screen::RecordTalk,
         "c d50 t d51 t d52 t d49 t c", "4", "1111....", "2221...."},
        {"every set with four sets", 4, Screen::RecordTalk, "c d52 t d51 t d50 t d49 t c", "4",
         "1111....", "4321...."},
        {"keypad digits, letters and other keys select nothing", 4, Screen::RecordTalk,
         "c d50 t d97 t d98 t d0 t d65 t u50 u90 t c", "6", "111111..", "222222.."},
        {"keys change nothing off the recording screen", 4, Screen::SaveTalk, "c d90 t d50 t c",
         "2", "11......", "11......"},
        {"Stop before the first tick", 4, Screen::RecordTalk, "c d90 d50 c", "0", "........",
         "........"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RecordingRig rig({IDNO});
        rig.state->SetCount = static_cast<std::int16_t>(c.setCount);
        rig.state->ScreenMode = ScreenNumber(c.screen);
        rig.run(c.script);
        EXPECT_EQ(rig.length(), c.length);
        EXPECT_EQ(rig.cells(TrackRow::Frame, 1, 8), c.frames);
        EXPECT_EQ(rig.cells(TrackRow::Set, 1, 8), c.sets);
        // Nothing is written past the eighth tick, and cell 0 of the set row stays empty, since
        // tick 0 of the frame row holds the length.
        EXPECT_EQ(rig.cells(TrackRow::Frame, 9, kMaxTicks), std::string(kMaxTicks - 8, '.'));
        EXPECT_EQ(rig.cells(TrackRow::Set, 9, kMaxTicks), std::string(kMaxTicks - 8, '.'));
        EXPECT_TRUE(rig.state->TalkTrack(TrackRow::Set, 0).isEmpty());
    }
}

// Each entry reads set.frame: d90 gives "1.2", an ignored d51 still presents "1.1", and the Start
// click resets the selection that u50 then shows as "1.1".
TEST_F(RecorderTest, EveryKeyEventPresentsTheSelectedFrameAndNothingElseDoes) {
    state->SetCount = 2;
    run("d90 u90 d51 d50 d65 u65 c t u50 d90 t c");
    EXPECT_EQ(frames.presented,
              (std::vector<std::string>{"1.2", "1.1", "1.1", "2.1", "2.1", "2.1", "1.1", "1.2"}));
    EXPECT_EQ(frames.paintings, 0);
}

// Start must reset Tick, the set and the held frame, and play the sound once, asynchronously.
TEST_F(RecorderNoThenYesTest, StartResetsTheSelectionAndPlaysTheSoundStopAsksAndYesGoesToSaving) {
    state->SetCount = 3;
    state->CurrentSet = 3;
    state->SecondFrameHeld = True;
    state->Tick = 77;

    run("c");
    EXPECT_EQ(button.caption(), "Stop");
    EXPECT_TRUE(state->Tick == 0);
    EXPECT_EQ(state->CurrentSet, 1);
    EXPECT_EQ(state->SecondFrameHeld, False);
    ASSERT_EQ(sound.calls.size(), 1u);
    EXPECT_EQ(sound.calls[0].path, "/sounds/talk.wav");
    EXPECT_EQ(sound.calls[0].flags, SND_ASYNC);
    EXPECT_TRUE(boxes.shown.empty());

    // With three sets, d51 selects set 3; a No keeps the screen and set 3, and the sound is not
    // restarted.
    run("t2 d51 c");  // answered No: the screen stays
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Are you happy with the recording?");
    EXPECT_EQ(boxes.shown[0].style, MB_YESNO_QUESTION);
    EXPECT_EQ(boxes.shown[0].title, "Natterbox");
    EXPECT_EQ(timerActiveWhileShown, std::vector<bool>{false});
    EXPECT_EQ(captionWhileShown, std::vector<std::string>{"Start"});
    EXPECT_TRUE(screens.changes.empty());
    EXPECT_EQ(state->CurrentSet, 3) << "Stop leaves the selection";
    EXPECT_EQ(sound.calls.size(), 1u) << "Stop leaves the sound playing";

    // Yes after a one-tick take moves to saving with length 1.
    run("c t c");
    EXPECT_EQ(sound.calls.size(), 2u) << "each Start plays the sound again";
    EXPECT_EQ(screens.changes, std::vector<Screen>{Screen::SaveTalk});
    EXPECT_EQ(length(), "1");
}

// The first take writes eight samples of frame 2; the second, started afresh on frame 1, writes
// three, so cells 4 to 8 keep the old 2s and the length reads 3.
TEST_F(RecorderTest, AShorterTakeLeavesTheLongerTakesTail) {
    state->SetCount = 1;
    run("c d90 t8 c c u90 t3 c");
    EXPECT_EQ(length(), "3");
    EXPECT_EQ(cells(TrackRow::Frame, 1, 9), "11122222.");
    EXPECT_EQ(cells(TrackRow::Set, 1, 9), "11111111.");
}

// At 50 ms a tick, 1200 ticks is 60 s; the notice comes while the caption still reads Stop, and
// the question after it has gone back to Start.
TEST_F(RecorderTest, TheMinuteEndsAtTick1200WithTheNoticeThenTheQuestion) {
    state->SetCount = 2;
    run("c d50 t1199");
    EXPECT_TRUE(boxes.shown.empty());
    run("t");
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, "1 Minute Limit Reached");
    EXPECT_EQ(boxes.shown[0].style, MB_OK);
    EXPECT_EQ(boxes.shown[0].title, "");
    EXPECT_EQ(boxes.shown[1].text, "Are you happy with the recording?");
    EXPECT_EQ(timerActiveWhileShown, (std::vector<bool>{false, false}));
    EXPECT_EQ(captionWhileShown, (std::vector<std::string>{"Stop", "Start"}));
    EXPECT_TRUE(state->TalkTrack.length() == 1200);
    EXPECT_EQ(cells(TrackRow::Set, 1, kMaxTicks), std::string(kMaxTicks, '2'));
    EXPECT_EQ(cells(TrackRow::Frame, 1, kMaxTicks), std::string(kMaxTicks, '1'));

    // Ticks that were already queued, even with the sampler running again by mistake, add no
    // sample beyond the last tick of the track (whose next cell would be kind 2 at tick 0).
    recording.tick();
    sampler.every(50);
    recording.tick();
    sampler.stop();
    EXPECT_TRUE(state->Tick == 1200);
    EXPECT_TRUE(state->TalkTrack(TrackRow::Set, 0).isEmpty());
    EXPECT_EQ(boxes.shown.size(), 2u);
}

// While the sound plays, sample t is taken when the sound reaches t x 50 ms, whenever the tick
// comes: early ticks take nothing, a late one takes every sample due with the selection of the
// moment, and the next tick is ordered for the next boundary of the sound.
TEST(RecorderCases, WithASoundTheSamplesFollowItsPlayedPosition) {
    struct Case {
        const char* label;
        std::vector<double> ticksAt;  // sound positions at which the ticks come, in ms
        int samples;                  // Tick after the last
        const char* nextOrder;        // the sampler's order after the last
    };
    const Case cases[] = {
        {"on time", {50, 100, 150}, 3, "once 50"},
        {"a tick that comes before its boundary takes nothing", {49.6}, 0, "once 1"},
        {"late by 30.4 ms: the next boundary is nearer, rounded up", {80.4}, 1, "once 20"},
        {"held up 150 ms: the missed samples are caught up", {50, 100, 250}, 5, "once 50"},
        {"held up to 437 ms", {50, 437}, 8, "once 13"},
        {"the same position twice", {120, 120}, 2, "once 30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RecordingRig rig({IDNO});
        rig.state->SetCount = 1;
        rig.sound.played = 0.0;
        rig.run("c");
        EXPECT_EQ(rig.sampler.last(), "once 50") << "the first sample falls due at 50 ms";
        for (double at : c.ticksAt) {
            rig.sound.played = at;
            rig.run("t");
        }
        EXPECT_EQ(rig.state->Tick.toInt(), c.samples);
        EXPECT_EQ(rig.sampler.last(), c.nextOrder);
        EXPECT_EQ(rig.cells(TrackRow::Frame, 1, c.samples),
                  std::string(static_cast<std::size_t>(c.samples), '1'));
        // After Stop, the cell after the last sample stays empty.
        rig.run("c");
        EXPECT_EQ(rig.cells(TrackRow::Frame, c.samples + 1, c.samples + 1), ".");
    }
}

// Samples 1 and 2 are frame 1, set 1; samples 3 to 9 (150 to 450 ms) carry Z and set 2; after the
// release at 460, samples 10 and 11 go back to frame 1, still set 2.
TEST_F(RecorderTest, AHoldUpWritesTheSelectionHeldDuringItAndShiftsNoLaterSample) {
    state->SetCount = 2;
    sound.played = 0.0;
    run("c");
    SoundDriver driver(sound, sampler, [this] { recording.tick(); });
    driver.startAt(0);
    driver.runTo(120);
    run("d90 d50");  // second frame, set 2 from 120 ms
    driver.stallTo(437);
    driver.runTo(460);
    run("u90");  // first frame from 460 ms
    driver.runTo(560);
    run("c");
    // Samples at 50, 100 | 150 .. 400 caught up at 437 | 450 | 500, 550.
    EXPECT_TRUE(state->TalkTrack.length() == 11);
    EXPECT_EQ(cells(TrackRow::Frame, 1, 11), "11222222211");
    EXPECT_EQ(cells(TrackRow::Set, 1, 11), "11222222222");
}

// The 100 ms sample, taken late at 104, keeps the old selection, so the press shows from sample 3;
// the release at 160 gives sample 4 frame 1, set 2.
TEST_F(RecorderTest, AKeyHandledPastABoundaryWhoseTickIsLateCountsFromTheNextSample) {
    state->SetCount = 2;
    sound.played = 0.0;
    run("c");
    sound.played = 50.0;
    run("t");
    sound.played = 103.0;  // the tick of 100 ms has not come yet
    run("d90 d50");
    sound.played = 104.0;
    run("t");
    sound.played = 150.0;
    run("t");
    sound.played = 160.0;
    run("u90");
    sound.played = 200.0;
    run("t c");
    EXPECT_EQ(cells(TrackRow::Frame, 1, 4), "1121");
    EXPECT_EQ(cells(TrackRow::Set, 1, 4), "1122");
}

// A jump to 75 s stops at 1199 plus one, shows both boxes, and writes nothing beyond.
TEST_F(RecorderTest, WithASoundAHoldUpPastTheMinuteStopsAtTick1200) {
    state->SetCount = 1;
    sound.played = 0.0;
    run("c");
    sound.played = 59'990.0;
    run("t");
    EXPECT_EQ(state->Tick.toInt(), 1199);
    EXPECT_TRUE(boxes.shown.empty());
    sound.played = 75'000.0;
    run("t");
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, "1 Minute Limit Reached");
    EXPECT_EQ(timerActiveWhileShown, (std::vector<bool>{false, false}));
    EXPECT_TRUE(state->TalkTrack.length() == 1200);
    EXPECT_TRUE(state->TalkTrack(TrackRow::Set, 0).isEmpty()) << "written past tick 1200";
}

// Length is frames over rate: 235935/44100 = 5.35 s = 107 ticks; 48001/48000 s is just past 20
// ticks, so 21; 104 s caps at 1200 and adds the minute notice.
TEST(RecorderCases, TheRecordingStopsOnTheTickThatHoldsTheSoundsLastFrame) {
    struct Case {
        const char* what;
        SoundPlayer::Length length;
        int ticks;  // the recording's length: ceil(sound's length / 50 ms)
        bool minuteNotice;
    };
    const Case cases[] = {
        {"5.35 s", {235'935, 44'100}, 107, false},
        {"whole ticks do not round up into the next", {48'000, 48'000}, 20, false},
        {"one frame past a boundary", {48'001, 48'000}, 21, false},
        {"a single frame", {1, 8'000}, 1, false},
        {"exactly the minute", {60 * 22'050, 22'050}, 1200, false},
        {"longer than the minute", {104 * 44'100, 44'100}, 1200, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingRig rig({IDNO});
        rig.state->SetCount = 1;
        rig.sound.played = 0.0;
        rig.sound.length = c.length;
        rig.run("c");
        // The window was held up past the sound's end: the samples due come at once, none after.
        rig.sound.played = 90'000.0;
        rig.run("t");
        EXPECT_FALSE(rig.recorder.sampling());
        EXPECT_EQ(rig.state->TalkTrack.length().toInt(), c.ticks);
        ASSERT_EQ(rig.boxes.shown.size(), c.minuteNotice ? 2u : 1u);
        EXPECT_EQ(rig.boxes.shown.back().text, "Are you happy with the recording?");
    }
}

// Before Start, escape leaves for the main menu with no question; during a take it stops sampling,
// keeps both samples and asks.
TEST_F(RecorderTest, EscapeStopsARecordingAndLeavesTheScreenBeforeStart) {
    state->SetCount = 1;
    recording.escape();
    EXPECT_EQ(screens.changes, std::vector<Screen>{Screen::MainMenu});
    EXPECT_TRUE(boxes.shown.empty());

    screens.changes.clear();
    run("c t t");
    recording.escape();
    EXPECT_FALSE(recorder.sampling());
    EXPECT_EQ(state->TalkTrack.length().toInt(), 2);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Are you happy with the recording?");
}

// With no position to follow, the sampler gets a single order, a fixed 50 ms timer, and each tick
// takes exactly one sample.
TEST_F(RecorderTest, ASoundThatCannotBePlayedLeavesTheFiftyMillisecondTimer) {
    state->SetCount = 1;
    sound.playable = false;  // a refused sound gives no position
    run("c t t");
    EXPECT_EQ(sampler.orders, (std::vector<std::string>{"every 50"}));
    EXPECT_EQ(state->Tick.toInt(), 2);
}

}  // namespace
}  // namespace mumblo
