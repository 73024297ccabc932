#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/DirList.h"
#include "app/FileList.h"
#include "app/Form1.h"
#include "app/Handlers.h"
#include "app/QtTicker.h"
#include "recording/Recorder.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ListedFakes.h"
#include "tests/support/RecordingSoundPlayer.h"
#include "tests/support/ScriptedMessageBoxes.h"
#include "tests/support/TempFolder.h"

namespace mumblo {
namespace {

using namespace test;

TEST(FrameOnWindow, TheRecordingScreenShowsSetOneFrameOneOnTheWindow) {
    Form1 form;
    form.Load(QSize(1024, 768));
    form.state().PictureStore(1, 1, 21, 21) = 0x000000FF;  // red at (20, 20)
    form.state().PictureStore(2, 2, 21, 21) = 0x0000FF00;  // green
    form.show();
    form.changeScreen(Screen::RecordTalk);
    QImage shown = form.grab().toImage();
    EXPECT_EQ(shown.pixel(20, 20), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(100, 100), qRgb(0, 0, 0));  // the rest of the black store

    form.frames().PresentFrame(2, 2);
    shown = form.grab().toImage();
    EXPECT_EQ(shown.pixel(20, 20), qRgb(0, 255, 0));

    // Any other screen clears the window to its yellow background.
    form.changeScreen(Screen::MainMenu);
    shown = form.grab().toImage();
    EXPECT_EQ(shown.pixel(20, 20), qRgb(255, 255, 0));
}

// Through the main window: the toolkit repeats a held key as release-press pairs marked as
// automatic repeats; only the real release lets go of the second frame.
TEST(RecorderOnForm1, AHeldZRepeatsOnlyItsKeyDownAndShiftOneSelectsSetOne) {
    Form1 form;
    AppState& state = form.state();
    ScriptedMessageBoxes boxes;
    RecordingSoundPlayer sound;
    Handlers handlers(form, boxes, sound);
    for (int row = 1; row <= kPictureSide; ++row) {
        for (int column = 1; column <= kPictureSide; ++column) {
            state.PictureStore(1, 2, row, column) = 0x000000FF;  // red
            state.PictureStore(2, 1, row, column) = 0x0000FF00;  // green
        }
    }
    state.SetCount = 2;
    form.Load(QSize(1024, 768));
    form.show();  // a hidden button takes no keys
    form.changeScreen(Screen::RecordTalk);

    auto send = [&form](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                        quint32 scanCode, bool autoRepeat) {
        QKeyEvent event(type, key, modifiers, scanCode, 0, 0, QString(), autoRepeat);
        QCoreApplication::sendEvent(form.Command5(), &event);
    };
    send(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, 52, false);
    for (int i = 0; i < 3; ++i) {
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
    send(QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier, 10, false);
    EXPECT_EQ(state.CurrentSet, 1);
    send(QEvent::KeyPress, Qt::Key_2, Qt::KeypadModifier, 88, false);
    EXPECT_EQ(state.CurrentSet, 1);
}

// The sampler on a real Qt timer, with no sound to follow: one sample every 50 ms.
TEST(QtTicker, TheRealSamplerTicksEveryFiftyMilliseconds) {
    auto state = std::make_unique<AppState>();
    state->ScreenMode = ScreenNumber(Screen::RecordTalk);
    state->CurrentSet = 1;
    RecordingSoundPlayer sound;
    ListedFrames frames;
    ListedCaption button{"Start"};
    QTimer timer1;
    QtTicker realSampler(timer1);
    Recorder recorder(*state, sound, frames, button, realSampler);
    QObject::connect(&timer1, &QTimer::timeout, [&] { recorder.tick(); });
    recorder.click();
    QElapsedTimer waited;
    waited.start();
    while (state->Tick.toInt() < 3 && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    recorder.click();
    EXPECT_FALSE(timer1.isActive());
    const int length = state->TalkTrack.length().toInt();
    EXPECT_GE(length, 3);
    for (int tick = 1; tick <= length; ++tick) {
        EXPECT_EQ(state->TalkTrack(TrackRow::Frame, tick), 1) << tick;
    }
    EXPECT_TRUE(state->TalkTrack(TrackRow::Frame, length + 1).isEmpty());
}

// Runs the event loop until `done` holds, for at most two seconds; whether it came to hold.
bool RunUntil(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// The wiring as the program uses it, driven through the controls: every button, the recording
// keys, both timers and the window's closing reach their handler.
TEST(Handlers, EveryControlReachesItsHandler) {
    TempFolder files;
    const auto grey = [](int, int) -> std::uint32_t { return 0x808080; };
    std::ofstream(files.file("closed.bmp"), std::ios::binary) << Bitmap24(400, 400, grey);
    std::ofstream(files.file("open.bmp"), std::ios::binary) << Bitmap24(400, 400, grey);
    std::ofstream(files.file("voice.wav"), std::ios::binary) << SilentWave(0.1);
    const QString folder = QString::fromStdString(files.path());

    Form1 form;
    AppState& state = form.state();
    // Create another set? No. Accept the sound? Yes. Happy with the recording? Yes.
    ScriptedMessageBoxes boxes({IDNO, IDYES, IDYES});
    RecordingSoundPlayer sound;
    int soundsEnded = 0;
    Handlers handlers(form, boxes, sound, [&soundsEnded] { ++soundsEnded; });
    form.Load(QSize(1024, 768));
    form.show();

    form.Command1()->click();
    EXPECT_EQ(state.ScreenMode, Screen::ChoosePictures);
    form.Dir1()->setPath(folder);
    form.Dir2()->setPath(folder);
    ASSERT_TRUE(form.File1()->selectFile(QStringLiteral("closed.bmp")));
    ASSERT_TRUE(form.File2()->selectFile(QStringLiteral("open.bmp")));
    form.Command3()->click();
    EXPECT_EQ(state.SetCount, 1);
    EXPECT_EQ(state.ScreenMode, Screen::ChooseSound);

    ASSERT_TRUE(form.File1()->selectFile(QStringLiteral("voice.wav")));
    form.Command4()->click();
    // The preview plays beside the window; its poll asks when it has ended.
    EXPECT_TRUE(RunUntil([&state] { return state.ScreenMode == Screen::RecordTalk; }));
    EXPECT_EQ(state.SoundPath, files.file("voice.wav"));
    EXPECT_EQ(state.ScreenMode, Screen::RecordTalk);

    form.Command5()->click();
    EXPECT_TRUE(form.Timer1()->isActive());
    QKeyEvent z(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, 52, 0, 0);
    QCoreApplication::sendEvent(form.Command5(), &z);
    EXPECT_EQ(state.SecondFrameHeld, True);
    EXPECT_TRUE(RunUntil([&state] { return state.Tick.toInt() >= 2; }));
    form.Command5()->click();
    EXPECT_EQ(state.TalkTrack(TrackRow::Frame, 1), 2);
    EXPECT_EQ(state.ScreenMode, Screen::SaveTalk);

    form.Text1()->setText(QStringLiteral("wired"));
    form.Command6()->click();
    EXPECT_TRUE(std::filesystem::exists(files.file("wired.mbl")));
    EXPECT_TRUE(std::filesystem::exists(files.file("wired.mbs")));
    EXPECT_EQ(state.ScreenMode, Screen::MainMenu);

    form.Command2()->click();
    EXPECT_EQ(state.ScreenMode, Screen::OpenTalk);
    ASSERT_TRUE(form.File1()->selectFile(QStringLiteral("wired.mbl")));
    form.Command7()->click();
    EXPECT_EQ(state.ScreenMode, Screen::PlayTalk);
    EXPECT_EQ(state.SoundPath, files.file("wired.mbs"));
    EXPECT_TRUE(RunUntil([&state] { return state.ScreenMode == Screen::MainMenu; }));

    // A file that is no talk is named in the window's sentence, and nothing plays.
    std::ofstream(files.file("notes.mbl"), std::ios::binary) << "not a talk";
    form.Command2()->click();
    ASSERT_TRUE(form.File1()->selectFile(QStringLiteral("notes.mbl")));
    form.Command7()->click();
    EXPECT_EQ(state.ScreenMode, Screen::OpenTalk);
    ASSERT_EQ(boxes.shown.size(), 4u);
    EXPECT_EQ(boxes.shown[3].text, "The file \"" + files.file("notes.mbl") +
                                       "\" is not a Mumblo talk file or it is damaged.");

    // Escape leaves the open screen.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(form.File1(), &escape);
    EXPECT_EQ(state.ScreenMode, Screen::MainMenu);

    ASSERT_EQ(sound.calls.size(), 3u);  // the preview, the recording, the playback
    EXPECT_EQ(soundsEnded, 0);
    form.close();
    EXPECT_EQ(soundsEnded, 1);
}

}  // namespace
}  // namespace mumblo
