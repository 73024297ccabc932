/*
 * Drives the studio window through keys, mouse and modal dialogs, as a user would. Each test opens
 * a fresh window on a 40-tick talk with two seconds of silent sound. The sound player is a
 * RecordingSoundPlayer: it logs each play call, and the test sets its played position by hand to
 * stand for time passing during playback and recording. Checks go through the window's
 * EditSession, whose playhead, selection and track text show what each key did. Modal boxes are
 * answered by timers set up before the action that opens them, since a box blocks until it is
 * answered.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "studio/StudioWindow.h"
#include "studio/TimelineView.h"
#include "talk/TalkFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingSoundPlayer.h"
#include "tests/support/Succeeded.h"
#include "tests/support/TalkBuilder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TrackText.h"

namespace mumblo::studio {
namespace {

using test::PicturesOf;
using test::SetsOf;
using test::TempFolder;

// The window on a talk of 40 closed ticks of set 1 (two sets captured), its sound two seconds of
// silence; the sound player is a fake whose position the test sets.
class StudioWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string talk = folder.file("talk.mbl");
        // Writes a real talk file, so the test goes through the same opening path a user would.
        ASSERT_TRUE(test::Succeeded(WriteTalkFile(*test::MakeTalk({{40, 1, 1}}, 2), talk)));
        const std::string wave = test::SilentWave(2);
        // The silent sound goes beside the talk under the same base name with the .mbs extension.
        TempFolder::write(folder.file("talk.mbs"), {wave.begin(), wave.end()});
        window = std::make_unique<StudioWindow>(sound, QString());
        // The played position starts at zero, so playback tests begin from the start of the sound.
        sound.played = 0.0;
        ASSERT_TRUE(window->openTalk(QString::fromStdString(talk)));
        window->show();
        window->activateWindow();
        // Key events are only delivered once the window is actually shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Keys go to whichever widget has focus, as real typing does, and to the window when nothing
    // has focus.
    void keys(std::initializer_list<QKeyCombination> combinations) {
        for (const QKeyCombination combination : combinations) {
            QTest::keyClick(
                QApplication::focusWidget() ? QApplication::focusWidget() : window.get(),
                combination.key(), combination.keyboardModifiers());
        }
    }
    const EditSession& session() const { return *window->session(); }

    // Answers the next modal box with `button` once it shows (after any dialog before it).
    static void Answer(QMessageBox::StandardButton button) {
        // Must be called before the action that opens the box. That action then blocks inside the
        // box's own event loop, where the timer fires and clicks the chosen button.
        WhenModal<QMessageBox>([button](QMessageBox* box) { box->button(button)->click(); });
    }
    // Runs `act` on the modal widget of type T as soon as one is active; fails after 10 s.
    template <class T, class Act>
    static void WhenModal(Act act, int triesLeft = 1000) {
        // Each try waits 10 ms and schedules the next one, up to 1000 tries, which is about ten
        // seconds. Capturing by value keeps act alive across the chained timers.
        QTimer::singleShot(10, [act, triesLeft] {
            if (auto* widget = qobject_cast<T*>(QApplication::activeModalWidget())) {
                act(widget);
            } else if (triesLeft > 0) {
                WhenModal<T>(act, triesLeft - 1);
            } else {
                ADD_FAILURE() << "no " << T::staticMetaObject.className() << " showed";
            }
        });
    }
    TempFolder folder;
    test::RecordingSoundPlayer sound;
    std::unique_ptr<StudioWindow> window;
};

TEST_F(StudioWindowTest, TheKeysMoveSelectAndEdit) {
    // End goes to the last tick, 40. Home, three Rights and one Left then land on tick 3.
    keys({Qt::Key_End});
    EXPECT_EQ(session().playhead(), 40);
    keys({Qt::Key_Home, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left});
    EXPECT_EQ(session().playhead(), 3);
    // Each Shift+Right stretches the selection from the anchor at 3, so two give ticks 3 to 5.
    keys({Qt::SHIFT | Qt::Key_Right, Qt::SHIFT | Qt::Key_Right});
    ASSERT_TRUE(session().selection());
    EXPECT_EQ(*session().selection(), (TickRange{3, 5}));

    // O opens the selected ticks and 2 sets them to set 2. Only ticks 3 to 5 change, as both track
    // texts show.
    keys({Qt::Key_O, Qt::Key_2});
    EXPECT_EQ(PicturesOf(session().track()), ".." + std::string(3, 'o') + std::string(35, '.'));
    EXPECT_EQ(SetsOf(session().track()), "11222" + std::string(35, '1'));
    keys({Qt::Key_3});  // the talk has two sets: refused
    EXPECT_EQ(SetsOf(session().track()), "11222" + std::string(35, '1'));

    // Alt+Right moves the samples inside the selection one tick later. Tick 3 takes the closed
    // picture from before the range, and tick 5's open sample falls off the selection's end.
    keys({Qt::ALT | Qt::Key_Right});
    EXPECT_EQ(PicturesOf(session().track()), "..." + std::string(2, 'o') + std::string(35, '.'))
        << "the selection's samples move one tick later within it";
    keys({Qt::CTRL | Qt::Key_Z});
    EXPECT_EQ(PicturesOf(session().track()), ".." + std::string(3, 'o') + std::string(35, '.'));
    keys({Qt::CTRL | Qt::SHIFT | Qt::Key_Z});
    EXPECT_EQ(PicturesOf(session().track()), "..." + std::string(2, 'o') + std::string(35, '.'));

    // Escape clears the selection, so Alt+Left shifts the whole track one tick earlier. The open
    // ticks 4 and 5 move to 3 and 4.
    keys({Qt::Key_Escape, Qt::ALT | Qt::Key_Left});  // nothing selected: the whole track
    EXPECT_EQ(PicturesOf(session().track()), ".." + std::string(2, 'o') + std::string(36, '.'));
    // Ctrl+A selects ticks 1 to 40, and C closes them all.
    keys({Qt::CTRL | Qt::Key_A, Qt::Key_C});
    EXPECT_EQ(*session().selection(), (TickRange{1, 40}));
    EXPECT_EQ(PicturesOf(session().track()), std::string(40, '.'));
    // The title shows a star after the talk's name while there are unsaved changes.
    EXPECT_TRUE(window->windowTitle().startsWith("talk*"));
}

TEST_F(StudioWindowTest, SpacePlaysFromThePlayheadByTheSoundsPosition) {
    keys({Qt::Key_End, Qt::Key_Home, Qt::Key_Right, Qt::Key_Right});  // tick 3
    // Clearing the call log leaves only the play calls made by Space.
    sound.calls.clear();
    keys({Qt::Key_Space});
    ASSERT_TRUE(window->playing());
    ASSERT_FALSE(sound.calls.empty());
    // 175 ms is three and a half ticks of 50 ms past tick 3, so the playhead is expected on tick 3
    // + 3 = 6.
    sound.played = 175.0;  // the fourth tick of the sound from tick 3
    EXPECT_TRUE(QTest::qWaitFor([&] { return session().playhead() == 6; }, 2000));
    // The track text stays all closed, so keys that edit do nothing while the window is playing.
    keys({Qt::Key_O});  // no edits while playing
    EXPECT_EQ(PicturesOf(session().track()), std::string(40, '.'));
    keys({Qt::Key_Space});
    EXPECT_FALSE(window->playing());
    // Stopping leaves the playhead where playback reached.
    EXPECT_EQ(session().playhead(), 6);
}

TEST_F(StudioWindowTest, ALoopedSelectionStartsAgainAndTheRulerScrubs) {
    keys({Qt::Key_Home, Qt::Key_Right, Qt::Key_Right, Qt::SHIFT | Qt::Key_Right,
          Qt::SHIFT | Qt::Key_Right});  // ticks 3 to 5
    auto* loop = window->findChild<QCheckBox*>();
    ASSERT_NE(loop, nullptr);
    // Playback of the selection is looped, and the checkbox is the only one in the window.
    loop->setChecked(true);
    keys({Qt::Key_Space});
    ASSERT_TRUE(window->playing());
    const std::size_t plays = sound.calls.size();
    // Ticks 3 to 5 are 150 ms of sound. A position of 160 ms is past that, so the window must
    // start the selection's sound again, which shows up as a new play call.
    sound.played = 160.0;  // past the selection's end: its sound again, from tick 3
    EXPECT_TRUE(QTest::qWaitFor([&] { return sound.calls.size() > plays; }, 2000));
    // The restarted sound reports position 0 again, which maps back to the selection's first tick.
    sound.played = 0.0;
    EXPECT_TRUE(QTest::qWaitFor([&] { return session().playhead() == 3; }, 2000));
    EXPECT_TRUE(window->playing());
    keys({Qt::Key_Space});

    // Dragging on the ruler moves the playhead and plays a grain at each tick it reaches.
    auto* timeline = dynamic_cast<TimelineView*>(
        window->findChild<QWidget*>(QString::fromLatin1(TimelineView::kObjectName)));
    ASSERT_NE(timeline, nullptr);
    // The horizontal middle of a tick's column on the ruler, so a click lands well inside that
    // tick.
    const auto x = [&](int tick) {
        return static_cast<int>(timeline->scale().left(tick) + timeline->scale().pixelsPerTick / 2);
    };
    const std::size_t before = sound.calls.size();
    QTest::mousePress(timeline, Qt::LeftButton, {}, QPoint(x(10), 5));
    QTest::mouseMove(timeline, QPoint(x(12), 5));
    // The press reaches tick 10, and the single move jumps straight to 12 without passing 11. That
    // makes two grains, one play call each.
    QTest::mouseRelease(timeline, Qt::LeftButton, {}, QPoint(x(12), 5));
    EXPECT_EQ(session().playhead(), 12);
    EXPECT_EQ(sound.calls.size(), before + 2);
    EXPECT_EQ(*session().selection(), (TickRange{3, 5})) << "the ruler selects nothing";
}

TEST_F(StudioWindowTest, RRecordsTheSelectionWhileZIsHeld) {
    keys({Qt::Key_Home});
    for (int i = 1; i < 30; ++i) {
        // Home puts the playhead on tick 1, and 29 Rights take it to tick 30.
        keys({Qt::Key_Right});
    }
    keys({Qt::SHIFT | Qt::Key_Right, Qt::SHIFT | Qt::Key_Right, Qt::SHIFT | Qt::Key_Right});
    ASSERT_EQ(*session().selection(), (TickRange{30, 33}));
    // Recording starts one second before tick 30's start of 29 times 50 = 1450 ms, which is 450 ms
    // in. Tick 30 is due at 1050 ms played, 31 at 1100, 32 at 1150 and 33 at 1200.
    keys({Qt::Key_R});  // the sound from 450 ms: tick t falls due at t x 50 - 450 ms played
    ASSERT_TRUE(window->recording());
    sound.played = 1070.0;  // within tick 31
    // Z goes down at 1070, after tick 30 fell due, so tick 30 is taken closed. Ticks 31 and 32
    // fall due while Z is held and are taken open.
    QTest::keyPress(QApplication::focusWidget(), Qt::Key_Z);
    sound.played = 1170.0;  // within tick 33
    // Z comes up at 1170, before tick 33 is due at 1200, so tick 33 is taken closed.
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Z);
    // 1300 ms is past the last selected tick, so recording finishes and writes its result into the
    // track as one edit.
    sound.played = 1300.0;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->recording(); }, 2000));
    EXPECT_EQ(PicturesOf(session().track()), std::string(30, '.') + "oo" + std::string(8, '.'));
    keys({Qt::CTRL | Qt::Key_Z});
    EXPECT_EQ(PicturesOf(session().track()), std::string(40, '.')) << "one undoable edit";
}

TEST_F(StudioWindowTest, ClickingAThumbnailReplacesThatPictureUndoably) {
    QImage red(100, 50, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    const QString picture = QString::fromStdString(folder.file("red.png"));
    ASSERT_TRUE(red.save(picture));
    // The sample pixel is index 200 times 400 plus 200, the middle of the 400 by 400 frame.
    const std::int32_t before = session().frame(2, 2)[200 * 400 + 200];

    // Set 2's open mouth: the fourth thumbnail. The file dialog is answered once it shows.
    const QList<QToolButton*> thumbs = window->findChildren<QToolButton*>();
    ASSERT_GE(thumbs.size(), 4);
    // Zero-delay timer: it runs inside the file dialog's event loop that the click starts. The
    // accept is queued so the dialog closes from its own loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(picture);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    // Thumbnails run set by set, closed then open, so index 3 is set 2 open.
    thumbs[3]->click();
    // Contained: red across the middle, the capture background above and below.
    EXPECT_EQ(session().frame(2, 2)[200 * 400 + 200], 0x0000FF);
    // Row 10 lies in the band above the contained 100 by 50 picture, which keeps the capture
    // background.
    EXPECT_EQ(session().frame(2, 2)[10 * 400 + 200], 0xFFFFFF);
    EXPECT_TRUE(session().modified());
    window->activateWindow();  // no window manager gives it back after the dialog
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    keys({Qt::CTRL | Qt::Key_Z});
    EXPECT_EQ(session().frame(2, 2)[200 * 400 + 200], before);
}

TEST_F(StudioWindowTest, ClosingWithChangesAsksAndCancelKeepsThem) {
    keys({Qt::Key_O});
    Answer(QMessageBox::Cancel);
    // Cancel refuses the close and keeps the unsaved change.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(session().modified());
    const std::vector<std::uint8_t> before = TempFolder::read(folder.file("talk.mbl"));
    Answer(QMessageBox::Discard);
    // Discard lets the close go ahead without writing, so the file on disk keeps its earlier
    // bytes.
    EXPECT_TRUE(window->close());
    EXPECT_EQ(TempFolder::read(folder.file("talk.mbl")), before) << "discarded, not saved";
}

TEST_F(StudioWindowTest, ImportedCuesRetimeTheTrackUndoablyAndABadFileChangesNothing) {
    const std::string bad = "0.00\tX\n0.10\tQ\n";
    TempFolder::write(folder.file("bad.tsv"), {bad.begin(), bad.end()});
    // The warning box is modal, so its answer has to be scheduled before the import that shows it.
    Answer(QMessageBox::Ok);  // the warning naming the fault
    window->importCuesFrom(QString::fromStdString(folder.file("bad.tsv")));
    // The rejected file leaves the track and the modified flag as they were.
    EXPECT_EQ(PicturesOf(session().track()), std::string(40, '.'));
    EXPECT_FALSE(session().modified());

    const std::string cues = "0.00\tX\n0.10\tC\n0.30\tX\n";
    TempFolder::write(folder.file("cues.tsv"), {cues.begin(), cues.end()});
    window->importCuesFrom(QString::fromStdString(folder.file("cues.tsv")));
    // At 50 ms a tick, 0.10 s to 0.30 s covers ticks 3 to 6, which come out open. The new track
    // ends at the last cue, six ticks long.
    EXPECT_EQ(PicturesOf(session().track()), "..oooo");
    EXPECT_TRUE(session().modified());
    window->activateWindow();  // the offscreen platform gives it back no focus after the box
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    keys({Qt::CTRL | Qt::Key_Z});
    EXPECT_EQ(PicturesOf(session().track()), std::string(40, '.'));
}

}  // namespace
}  // namespace mumblo::studio
