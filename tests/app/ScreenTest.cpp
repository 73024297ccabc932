#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>

#include "app/DirList.h"
#include "app/DriveList.h"
#include "app/FileList.h"
#include "app/Form1.h"
#include "app/Handlers.h"
#include "platform/SdlSoundPlayer.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingSoundPlayer.h"
#include "tests/support/ScriptedMessageBoxes.h"

namespace mumblo {
namespace {

// Every control's visibility and both timers, as a string: one letter per control, in the order
// Label1 Label2 Label3 Command1..7 Text1 Drive1 Dir1 File1 Drive2 Dir2 File2 Picture1 Timer1
// Timer2.
std::string layoutOf(const Form1& f) {
    const QWidget* controls[] = {
        f.Label1(),   f.Label2(),   f.Label3(),   f.Command1(), f.Command2(), f.Command3(),
        f.Command4(), f.Command5(), f.Command6(), f.Command7(), f.Text1(),    f.Drive1(),
        f.Dir1(),     f.File1(),    f.Drive2(),   f.Dir2(),     f.File2(),    f.Picture1()};
    std::string s;
    for (const QWidget* w : controls) {
        s += w->isVisibleTo(&f) ? 'x' : '.';
    }
    s += f.Timer1()->isActive() ? 'T' : '-';
    s += f.Timer2()->isActive() ? 'T' : '-';
    return s;
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<Form1>();
        form->Load(QSize(1024, 768));
    }
    std::unique_ptr<Form1> form;
};

TEST_F(ScreenTest, LoadCentresTheWindowAndShowsTheMainMenu) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Mumblo v1.5"));
    EXPECT_EQ(form->frameGeometry().width(), 400);
    EXPECT_EQ(form->x(), 312);
    EXPECT_EQ(form->y(), 184);
    EXPECT_EQ(form->state().ScreenMode, Screen::MainMenu);
    EXPECT_EQ(layoutOf(*form), "xx.xx.............--");
}

TEST_F(ScreenTest, EachScreenSetsEveryControlAndLeavesTheTimersToTheirHandlers) {
    struct Case {
        Screen screen;
        const char* layout;
        const char* pattern;  // File1's pattern afterwards
        bool cleared;         // the frame copied onto the window before is gone
    };
    const Case cases[] = {
        {Screen::ChoosePictures, ".....x.....xxxxxx.--", "*.bmp", true},
        {Screen::ChooseSound, "......x....xxx....--", "*.wav", true},
        {Screen::RecordTalk, ".......x..........--", "*.wav", false},
        {Screen::SaveTalk, "........x.xxxx....--", "*.*", true},
        {Screen::OpenTalk, ".........x.xxx....--", "*.mbl", true},
        {Screen::PlayTalk, "..................--", "*.mbl", true},
        {Screen::MainMenu, "xx.xx.............--", "*.mbl", true},
    };
    // Frame 1 of set 1 has a red top-left pixel; the window's background is yellow.
    form->state().PictureStore(1, 1, 1, 1) = 0x000000FF;
    form->frames().RenderPictureSets();
    const auto showsFrame = [this] { return form->windowPicture().pixel(0, 0) == qRgb(255, 0, 0); };
    // Start from a screen that shows everything else, so that each screen must hide it again.
    for (const Case& c : cases) {
        // A frame presented now stays only until the next clearing screen.
        form->frames().PresentFrame(1, 1);
        ASSERT_TRUE(showsFrame());
        form->changeScreen(c.screen);
        SCOPED_TRACE(c.screen);
        EXPECT_EQ(layoutOf(*form), c.layout);
        EXPECT_EQ(form->File1()->pattern().toStdString(), c.pattern);
        EXPECT_EQ(showsFrame(), !c.cleared);
        if (c.screen == Screen::RecordTalk) {
            EXPECT_EQ(form->state().CurrentSet, 1);
            EXPECT_TRUE(form->frames().created());
        }
    }
}

TEST_F(ScreenTest, ValuesThatNameNoScreenChangeNothing) {
    form->changeScreen(Screen::ChoosePictures);
    form->File1()->setPattern(QStringLiteral("*.xyz"));
    const std::string before = layoutOf(*form);
    for (SmallValue mode : {SmallValue(0), SmallValue(8), SmallValue(-1), SmallValue()}) {
        form->state().ScreenMode = mode;
        form->state().SetCount = 3;
        form->ShowScreen();
        EXPECT_EQ(layoutOf(*form), before);
        EXPECT_TRUE(form->state().SetCount == 3);
        EXPECT_EQ(form->File1()->pattern(), QStringLiteral("*.xyz"));
    }
}

TEST_F(ScreenTest, ChoosePicturesResetsTheCountButKeepsThePictures) {
    form->state().SetCount = 3;
    form->state().PictureStore(2, 1, 5, 5) = 0x123456;
    form->changeScreen(Screen::ChoosePictures);
    EXPECT_TRUE(form->state().SetCount == 0);
    EXPECT_FALSE(form->state().SetCount.isEmpty());
    EXPECT_EQ(form->state().PictureStore(2, 1, 5, 5), 0x123456);
}

TEST_F(ScreenTest, ShowScreenLeavesCaptionsAndTextAlone) {
    form->Command4()->setText(QStringLiteral("Playing Sound..."));
    form->Text1()->setText(QStringLiteral("hello"));
    form->changeScreen(Screen::ChooseSound);
    EXPECT_EQ(form->Command4()->text(), QStringLiteral("Playing Sound..."));
    form->changeScreen(Screen::SaveTalk);
    EXPECT_EQ(form->Text1()->text(), QStringLiteral("hello"));
}

TEST_F(ScreenTest, OnlyTheShownStartButtonPassesItsKeysOn) {
    form->show();
    int downs = 0;
    int ups = 0;
    QObject::connect(form.get(), &Form1::command5KeyDown, [&](int) { ++downs; });
    QObject::connect(form.get(), &Form1::command5KeyUp, [&](int) { ++ups; });
    auto sendZ = [&](QEvent::Type type, bool autoRepeat) {
        QKeyEvent event(type, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"), autoRepeat);
        QCoreApplication::sendEvent(form->Command5(), &event);
    };
    form->changeScreen(Screen::RecordTalk);
    sendZ(QEvent::KeyPress, false);
    sendZ(QEvent::KeyRelease, true);  // the toolkit's release during auto-repeat
    sendZ(QEvent::KeyPress, true);
    sendZ(QEvent::KeyRelease, false);
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(ups, 1);

    // The key that answered the last question is released after the screen has changed.
    form->changeScreen(Screen::SaveTalk);
    sendZ(QEvent::KeyPress, false);
    sendZ(QEvent::KeyRelease, false);
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(ups, 1);
}

TEST_F(ScreenTest, ClosingTheWindowDuringARunningTimerEndsCleanly) {
    test::ScriptedMessageBoxes boxes;
    test::RecordingSoundPlayer sound;
    Handlers handlers(*form, boxes, sound);
    form->show();
    form->changeScreen(Screen::RecordTalk);
    handlers.recording.click();  // Start: the sampler runs
    ASSERT_TRUE(form->Timer1()->isActive());
    int ticksAfterClose = 0;
    bool closed = false;
    QObject::connect(form->Timer1(), &QTimer::timeout, [&] { ticksAfterClose += closed; });
    // A loop of its own: quitting the application's would also end loops of later tests.
    QEventLoop loop;
    QTimer::singleShot(120, &loop, [&] {
        form->close();
        closed = true;
    });
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Timer1()->isActive());
    EXPECT_EQ(ticksAfterClose, 0);
}

TEST_F(ScreenTest, ClosingTheWindowEndsAWaitingSound) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("long.wav")).toStdString();
    std::ofstream(path, std::ios::binary) << test::SilentWave(20.0);
    // As the program wires them: the sound keeps the window painted while it waits, and the
    // window's closing ends the wait.
    SdlSoundPlayer sound(
        [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    QObject::connect(form.get(), &Form1::closing, [&] { sound.abortWait(); });
    form->show();
    QTimer::singleShot(200, form.get(), [this] { form->close(); });
    QElapsedTimer waited;
    waited.start();
    sound.sndPlaySound(path, SND_SYNC);
    EXPECT_LT(waited.elapsed(), 10000);  // far from the sound's 20 seconds
    EXPECT_FALSE(form->isVisible());
}

}  // namespace
}  // namespace mumblo
