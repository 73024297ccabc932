#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

#include "app/Form1.h"
#include "app/Handlers.h"
#include "tests/support/RecordingSoundPlayer.h"
#include "tests/support/ScriptedMessageBoxes.h"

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

}  // namespace
}  // namespace mumblo
