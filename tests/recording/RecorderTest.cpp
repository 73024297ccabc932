/*
 * Drives Recorder with fakes for message boxes, sound, screens, frames and the button caption,
 * plus a real QTimer whose active state stands for the sampler. Scripts of clicks, ticks and key
 * events run step by step, and the results are read from the state's TalkTrack. There kind 1 holds
 * the frame sampled at each tick and kind 2 the set, while kind 1 at tick 0 holds the take's
 * length in ticks. A last test wires a Recorder to Form1 and sends real key events to its button.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <sstream>

#include "app/Form1.h"
#include "platform/Colour.h"
#include "recording/Recorder.h"
#include "tests/support/ListedFakes.h"
#include "tests/support/RecordingSoundPlayer.h"
#include "tests/support/ScriptedMessageBoxes.h"

namespace mumblo {
namespace {

using namespace test;

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test starts on the recording screen with set 1 and a known sound path, which Start
        // is expected to play.
        state->ScreenMode = RecordTalk;
        state->CurrentSet = 1;
        state->SoundPath = "/sounds/talk.wav";
        timer1.setInterval(50);
        // Records the timer state and caption at the moment each box appears, so tests can check
        // the sampler stopped first.
        boxes.onShow = [this](const ScriptedMessageBoxes::Shown&) {
            timerActiveWhileShown.push_back(timer1.isActive());
            captionWhileShown.push_back(button.caption());
        };
    }

    // Runs a script of steps separated by blanks: "c" click, "t" one tick, "t<n>" n ticks,
    // "d<code>" key-down, "u<code>" key-up. After every step the caption reads "Stop" exactly
    // while the sampler runs.
    void run(const std::string& script) {
        // Steps are read one word at a time; the number after the letter defaults to 1, so "t" is
        // one tick and "t3" three.
        std::istringstream steps(script);
        std::string step;
        while (steps >> step) {
            const int number = step.size() > 1 ? std::stoi(step.substr(1)) : 1;
            switch (step[0]) {
                case 'c':
                    recorder.click();
                    break;
                case 't':
                    for (int i = 0; i < number; ++i) {
                        recorder.tick();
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
            // An ASSERT inside this helper only leaves run; the test goes on with later checks.
            ASSERT_EQ(button.caption() == "Stop", timer1.isActive()) << "after " << step;
        }
    }

    // The cells of one kind at ticks from..to, one character each: the digit, or "." when empty.
    std::string cells(int kind, int from, int to) const {
        std::string s;
        for (int t = from; t <= to; ++t) {
            const SmallValue v = state->TalkTrack(kind, t);
            // Each cell becomes one character, so this is only used where stored values are single
            // digits.
            s += v.isEmpty() ? '.' : static_cast<char>('0' + v.toInt());
        }
        return s;
    }

    std::unique_ptr<AppState> state = std::make_unique<AppState>();
    // Four No answers queued in order; each box shown takes the next one.
    ScriptedMessageBoxes boxes{{IDNO, IDNO, IDNO, IDNO}};
    RecordingSoundPlayer sound;
    ListedScreens screens{*state};
    ListedFrames frames;
    ListedCaption button{"Start"};
    QTimer timer1;
    // Recorder keeps references to all the members above, so they are declared before it.
    Recorder recorder{*state, boxes, sound, screens, frames, button, timer1};
    std::vector<bool> timerActiveWhileShown;
    std::vector<std::string> captionWhileShown;
};

TEST_F(RecorderTest, KeysSelectTheSampledFrameAndSet) {
    struct Case {
        const char* label;
        int setCount;
        int screen;
        const char* script;
        const char* length;  // TalkTrack(1, 0)
        const char* frames;  // TalkTrack(1, 1..8)
        const char* sets;    // TalkTrack(2, 1..8)
    };
    const Case cases[] = {
        {"keys before Start write nothing; Start selects set 1, frame 1", 2, RecordTalk,
         "d90 d50 c t3 c", "3", "111.....", "111....."},
        {"Z held over three ticks; its repeats add no samples", 1, RecordTalk,
         "c t d90 t d90 t d90 t u90 t c", "5", "12221...", "11111..."},
        {"digits above the set count are ignored", 2, RecordTalk, "c d50 t d51 t d52 t d49 t c",
         "4", "1111....", "2221...."},
        {"every set with four sets", 4, RecordTalk, "c d52 t d51 t d50 t d49 t c", "4", "1111....",
         "4321...."},
        {"keypad digits, letters and other keys select nothing", 4, RecordTalk,
         "c d50 t d97 t d98 t d0 t d65 t u50 u90 t c", "6", "111111..", "222222.."},
        {"keys change nothing off the recording screen", 4, SaveTalk, "c d90 t d50 t c", "2",
         "11......", "11......"},
        {"Stop before the first tick", 4, RecordTalk, "c d90 d50 c", "0", "........", "........"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from an empty track and a fresh No answer, so cases cannot see each
        // other's takes.
        state->TalkTrack = TalkTrackArray{};
        state->SetCount = static_cast<std::int16_t>(c.setCount);
        state->ScreenMode = static_cast<std::int16_t>(c.screen);
        state->CurrentSet = 1;
        boxes = ScriptedMessageBoxes({IDNO});
        run(c.script);
        EXPECT_EQ(cells(1, 0, 0), c.length);
        EXPECT_EQ(cells(1, 1, 8), c.frames);
        EXPECT_EQ(cells(2, 1, 8), c.sets);
        // Nothing beyond tick 8 is written in any case, checked up to kMaxTicks.
        EXPECT_EQ(cells(1, 9, kMaxTicks), std::string(kMaxTicks - 8, '.'));
        EXPECT_EQ(cells(2, 9, kMaxTicks), std::string(kMaxTicks - 8, '.'));
        // Tick 0 of kind 2 is never written, only kind 1 there holds a length.
        EXPECT_TRUE(state->TalkTrack(2, 0).isEmpty());
    }
}

TEST_F(RecorderTest, EveryKeyEventPresentsTheSelectedFrameAndNothingElseDoes) {
    state->SetCount = 2;
    // Trace with two sets: Z down 1.2, up 1.1, 3 is above the count so 1.1 again, 2 gives 2.1, A
    // down and up 2.1 each; Start resets to set 1, so 2 up gives 1.1 and Z down 1.2, while clicks
    // and ticks present nothing.
    run("d90 u90 d51 d50 d65 u65 c t u50 d90 t c");
    EXPECT_EQ(frames.presented,
              (std::vector<std::string>{"1.2", "1.1", "1.1", "2.1", "2.1", "2.1", "1.1", "1.2"}));
    EXPECT_EQ(frames.paintings, 0);
}

TEST_F(RecorderTest, StartResetsTheSelectionAndPlaysTheSoundStopAsksAndYesGoesToSaving) {
    state->SetCount = 3;
    state->CurrentSet = 3;
    state->SecondFrameHeld = True;
    state->Tick = 77;

    // Start sets Tick to 0, set 1 and the first frame even though the state held set 3, frame 2
    // and tick 77.
    run("c");
    EXPECT_EQ(button.caption(), "Stop");
    EXPECT_TRUE(state->Tick == 0);
    EXPECT_EQ(state->CurrentSet, 1);
    EXPECT_EQ(state->SecondFrameHeld, False);
    ASSERT_EQ(sound.calls.size(), 1u);
    EXPECT_EQ(sound.calls[0].path, "/sounds/talk.wav");
    EXPECT_EQ(sound.calls[0].flags, SND_ASYNC);
    EXPECT_TRUE(boxes.shown.empty());

    // Two ticks, key 3 selecting set 3, then Stop, whose question is answered by the first queued
    // No.
    run("t2 d51 c");  // answered No: the screen stays
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Are you happy with the recording?");
    EXPECT_EQ(boxes.shown[0].style, MB_YESNO_QUESTION);
    EXPECT_EQ(boxes.shown[0].title, "Natterbox");
    // The question comes after the timer stopped and the caption went back to Start.
    EXPECT_EQ(timerActiveWhileShown, std::vector<bool>{false});
    EXPECT_EQ(captionWhileShown, std::vector<std::string>{"Start"});
    EXPECT_TRUE(screens.changes.empty());
    EXPECT_EQ(state->CurrentSet, 3) << "Stop leaves the selection";
    EXPECT_EQ(sound.calls.size(), 1u) << "Stop leaves the sound playing";

    boxes = ScriptedMessageBoxes({IDYES});
    // A fresh take of one tick answered Yes: the only screen change goes to saving and the length
    // is 1.
    run("c t c");
    EXPECT_EQ(sound.calls.size(), 2u) << "each Start plays the sound again";
    EXPECT_EQ(screens.changes, std::vector<int>{SaveTalk});
    EXPECT_EQ(cells(1, 0, 0), "1");
}

TEST_F(RecorderTest, AShorterTakeLeavesTheLongerTakesTail) {
    state->SetCount = 1;
    // First take: Z is down before 8 ticks, so frame 2 throughout; the second take releases Z and
    // lasts 3 ticks.
    run("c d90 t8 c c u90 t3 c");
    EXPECT_EQ(cells(1, 0, 0), "3");
    // The shorter take rewrites ticks 1 to 3 with frame 1 and its length of 3, but ticks 4 to 8
    // keep the first take's frame 2.
    EXPECT_EQ(cells(1, 1, 9), "11122222.");
    EXPECT_EQ(cells(2, 1, 9), "11111111.");
}

TEST_F(RecorderTest, TheMinuteEndsAtTick1200WithTheNoticeThenTheQuestion) {
    state->SetCount = 2;
    // 1199 ticks end nothing; the 1200th tick ends the minute.
    run("c d50 t1199");
    EXPECT_TRUE(boxes.shown.empty());
    run("t");
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, "1 Minute Limit Reached");
    EXPECT_EQ(boxes.shown[0].style, MB_OK);
    EXPECT_EQ(boxes.shown[0].title, "");
    EXPECT_EQ(boxes.shown[1].text, "Are you happy with the recording?");
    EXPECT_EQ(timerActiveWhileShown, (std::vector<bool>{false, false}));
    // The notice is shown with the caption still Stop but the timer already stopped; the question
    // follows with Start.
    EXPECT_EQ(captionWhileShown, (std::vector<std::string>{"Stop", "Start"}));
    EXPECT_TRUE(state->TalkTrack(1, 0) == 1200);
    EXPECT_EQ(cells(2, 1, kMaxTicks), std::string(kMaxTicks, '2'));
    EXPECT_EQ(cells(1, 1, kMaxTicks), std::string(kMaxTicks, '1'));

    // Ticks that were already queued, even with the sampler running again by mistake, add no
    // sample beyond the last tick of the track (whose next cell would be kind 2 at tick 0).
    recorder.tick();
    // Restarting the timer mimics the sampler running again by mistake; the tick must still be
    // refused.
    timer1.start();
    recorder.tick();
    timer1.stop();
    EXPECT_TRUE(state->Tick == 1200);
    EXPECT_TRUE(state->TalkTrack(2, 0).isEmpty());
    EXPECT_EQ(boxes.shown.size(), 2u);
}

TEST_F(RecorderTest, TheRealSamplerTicksEveryFiftyMilliseconds) {
    // Only here does the timer's timeout call tick, so the 50 ms interval set in SetUp really
    // drives sampling.
    QObject::connect(&timer1, &QTimer::timeout, [this] { recorder.tick(); });
    run("c");
    QElapsedTimer waited;
    waited.start();
    // Waits for three samples or 5 s, processing events so the timer can fire.
    while (state->Tick.toInt() < 3 && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    run("c");
    const int length = state->TalkTrack(1, 0).toInt();
    EXPECT_GE(length, 3);
    EXPECT_EQ(cells(1, 1, length), std::string(static_cast<std::size_t>(length), '1'));
    // The cell just past the recorded length stays empty.
    EXPECT_TRUE(state->TalkTrack(1, length + 1).isEmpty());
}

// Through the main window: the toolkit repeats a held key as release-press pairs marked as
// automatic repeats; only the real release lets go of the second frame.
TEST(RecorderOnForm1, AHeldZRepeatsOnlyItsKeyDownAndShiftOneSelectsSetOne) {
    Form1 form;
    AppState& state = form.state();
    ScriptedMessageBoxes boxes;
    RecordingSoundPlayer sound;
    Recorder recorder(state, boxes, sound, form, form.frames(), form.Command5Caption(),
                      *form.Timer1());
    // Form1's key signals for the Start/Stop button feed the recorder, as the window does in use.
    QObject::connect(&form, &Form1::command5KeyDown, [&](int key) { recorder.keyDown(key); });
    QObject::connect(&form, &Form1::command5KeyUp, [&](int key) { recorder.keyUp(key); });
    for (int row = 1; row <= kPictureSide; ++row) {
        for (int column = 1; column <= kPictureSide; ++column) {
            // Set 1 frame 2 is solid red and set 2 frame 1 solid green, so one pixel shows which
            // picture is presented.
            state.PictureStore(1, 2, row, column) = 0x000000FF;  // red
            state.PictureStore(2, 1, row, column) = 0x0000FF00;  // green
        }
    }
    state.SetCount = 2;
    form.Load(QSize(1024, 768));
    // Showing the form lets its button receive the key events sent below.
    form.show();  // a hidden button takes no keys
    form.changeScreen(RecordTalk);

    auto send = [&form](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                        quint32 scanCode, bool autoRepeat) {
        QKeyEvent event(type, key, modifiers, scanCode, 0, 0, QString(), autoRepeat);
        QCoreApplication::sendEvent(form.Command5(), &event);
    };
    send(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, 52, false);
    for (int i = 0; i < 3; ++i) {
        // Toolkit auto-repeat sends a release and press both marked as repeats; the held frame
        // must survive each pair.
        send(QEvent::KeyRelease, Qt::Key_Z, Qt::NoModifier, 52, true);
        send(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, 52, true);
        EXPECT_EQ(state.SecondFrameHeld, True) << "repeat " << i;
    }
    EXPECT_EQ(form.windowPicture().pixel(10, 10), qRgb(255, 0, 0));
    send(QEvent::KeyRelease, Qt::Key_Z, Qt::NoModifier, 52, false);
    EXPECT_EQ(state.SecondFrameHeld, False);

    send(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, 11, false);
    EXPECT_EQ(state.CurrentSet, 2);
    EXPECT_EQ(form.windowPicture().pixel(10, 10), qRgb(0, 255, 0));
    // Shift with the 1 key arrives as '!', yet set 1 is still selected.
    send(QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier, 10, false);
    EXPECT_EQ(state.CurrentSet, 1);
    // The keypad's 2 selects nothing, so the set stays 1.
    send(QEvent::KeyPress, Qt::Key_2, Qt::KeypadModifier, 88, false);
    EXPECT_EQ(state.CurrentSet, 1);
}

}  // namespace
}  // namespace mumblo
