/*
 * Tests voice recording in the studio with a FakeCapture microphone whose samples the test hands
 * over. These include the record dialog (countdown, take, lost device, the choice between the
 * drafted and the live track), the new-talk path when nothing is open, and the live view that
 * follows the microphone. The test feeds generated speech-like bursts or silence and waits for the
 * take to count enough ticks. It then checks what the session, the saved talk and its companion
 * sound file hold. Dialogs and message boxes are modal, so repeating timers created beforehand
 * find them once they show and drive them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/Colour.h"
#include "platform/SoundCapture.h"
#include "studio/LiveView.h"
#include "studio/NewTalkDialog.h"
#include "studio/StudioWindow.h"
#include "studio/VoiceRecordDialog.h"
#include "talk/TalkFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingSoundPlayer.h"
#include "tests/support/Succeeded.h"
#include "tests/support/TalkBuilder.h"
#include "tests/support/TempFolder.h"

namespace mumblo::studio {
namespace {

using test::TempFolder;

// The sample rate every generated burst and silence is measured in.
constexpr int kRate = 44100;

// A microphone whose sound the test hands over: what `pending` holds comes with the next take().
class FakeCapture : public SoundCapture {
public:
    std::vector<std::string> devices() override { return {"Desk microphone"}; }
    // Records which device was asked for and the rate, and clears any earlier loss, so a fresh
    // start always comes up running.
    Result<> start(const std::string& device, int rate) override {
        startedOn.push_back(device);
        rate_ = rate;
        running = true;
        gone = false;
        return {};
    }
    // Appends to out rather than replacing it, then empties pending. Each fed sample is therefore
    // handed over once.
    std::size_t take(std::vector<std::int16_t>& out) override {
        out.insert(out.end(), pending.begin(), pending.end());
        const std::size_t count = pending.size();
        pending.clear();
        return count;
    }
    // The test sets gone to make the device seem to disappear mid-take.
    bool lost() const override { return gone; }
    void stop() override { running = false; }
    int rate() const override { return rate_; }
    int bufferFrames() const override { return 512; }

    // Samples go both to pending, for the next take, and to fed, which keeps everything ever fed
    // for comparing with the saved sound.
    void feed(const std::vector<std::int16_t>& samples) {
        pending.insert(pending.end(), samples.begin(), samples.end());
        fed.insert(fed.end(), samples.begin(), samples.end());
    }

    std::vector<std::int16_t> pending;
    std::vector<std::int16_t> fed;  // everything handed over
    std::vector<std::string> startedOn;
    bool running = false;
    bool gone = false;
    int rate_ = 0;
};

// Speech-like sound: `syllables` bursts of a 180 Hz tone of `amplitude`, 150 ms loud then 150 ms
// silent.
std::vector<std::int16_t> Syllables(int syllables, double amplitude = 16000) {
    std::vector<std::int16_t> out;
    // 150 ms at 44.1 kHz is 6615 samples, so each syllable is 13230 samples, 300 ms in all.
    const int half = kRate * 150 / 1000;
    for (int s = 0; s < syllables; ++s) {
        for (int i = 0; i < half; ++i) {
            out.push_back(
                static_cast<std::int16_t>(amplitude * std::sin(2 * M_PI * 180 * i / kRate)));
        }
        out.insert(out.end(), static_cast<std::size_t>(half), 0);
    }
    return out;
}

std::vector<std::int16_t> Silence(int ms) {
    // 44.1 samples per ms, so 400 ms is 17640 zero samples.
    return std::vector<std::int16_t>(static_cast<std::size_t>(kRate * ms / 1000), 0);
}

// The 16-bit samples of a wave file's data chunk.
std::vector<std::int16_t> WaveSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The whole file is read into memory, so chunk sizes can be checked against its length.
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const auto le = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
    };
    // Starts after the 12-byte RIFF header. Each chunk is an 8-byte header with a little-endian
    // size, and an odd size is followed by one pad byte.
    for (std::size_t at = 12; at + 8 <= bytes.size(); at += 8 + le(at + 4) + (le(at + 4) & 1)) {
        if (bytes.compare(at, 4, "data") == 0) {
            // The data size in bytes, halved to count 16-bit samples.
            std::vector<std::int16_t> samples(le(at + 4) / 2);
            std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
            return samples;
        }
    }
    // No data chunk, or an unreadable file, gives an empty vector.
    return {};
}

VoiceRecordDialog* OpenDialog() {
    // Null whenever the active modal widget is not the voice record dialog.
    return dynamic_cast<VoiceRecordDialog*>(QApplication::activeModalWidget());
}

// Clicks `button` of the next message box once it shows (from a timer, since the box runs an event
// loop of its own). The flag turns true once it is answered.
std::shared_ptr<bool> AnswerWhenShown(QMessageBox::StandardButton button) {
    auto answered = std::make_shared<bool>(false);
    // Heap timer polling every 10 ms. It outlives this call and deletes itself once it has
    // answered.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, button, answered] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            timer->deleteLater();
            // Stopped before the click, because clicking closes the box, and a further tick would
            // otherwise look for a box again.
            timer->stop();
            box->button(button)->click();
            *answered = true;
        }
    });
    timer->start(10);
    // The flag is shared with the timer, so a caller can wait on it after this function returns.
    return answered;
}

// Runs `run` on the next modal window of type T once it shows (from a timer, as above).
template <typename T>
void WhenShown(std::function<void(T&)> run) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, run] {
        // dynamic_cast rather than qobject_cast, so any modal window of the given C++ type is
        // found.
        if (auto* window = dynamic_cast<T*>(QApplication::activeModalWidget())) {
            timer->deleteLater();
            timer->stop();
            run(*window);
        }
    });
    timer->start(10);
}

// Answers the next file dialog with `path`, again until it takes it.
void ChooseWhenAsked(const QString& path) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, path] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!files) {
            return;
        }
        // Typed in, as a user would: the dialog's list may not know the file yet.
        if (auto* name = files->findChild<QLineEdit*>()) {
            // The path is typed into the dialog's name field rather than picked from its list.
            name->setText(path);
        }
        QMetaObject::invokeMethod(files, "accept");
        // If the accept did not close the dialog, the timer keeps trying every 20 ms.
        if (!files->isVisible()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

QPushButton* Button(QWidget* dialog, const QString& text) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        // Ampersands mark mnemonics in button text, so they are removed before the label is
        // compared.
        if (button->text().remove('&') == text) {
            return button;
        }
    }
    return nullptr;
}

// The studio on a talk of 40 closed ticks (two sets), its microphone a fake.
class VoiceStudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        talk = folder.file("talk.mbl");
        ASSERT_TRUE(test::Succeeded(WriteTalkFile(*test::MakeTalk({{40, 1, 1}}, 2), talk)));
        const std::string wave = test::SilentWave(2);
        TempFolder::write(folder.file("talk.mbs"), {wave.begin(), wave.end()});
        window = std::make_unique<StudioWindow>(sound, QString());
        // The capture must be set before the talk opens so that recording and the live view use
        // it.
        window->setCapture(&capture);
        ASSERT_TRUE(window->openTalk(QString::fromStdString(talk)));
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Opens the record dialog with Ctrl+M and runs `drive` on it once it shows; returns when the
    // dialog has closed.
    void record(const std::function<void(VoiceRecordDialog&)>& drive) {
        bool driven = false;
        // The zero-delay timer runs inside the dialog's modal loop, which Ctrl+M starts. keyClick
        // only returns once that dialog has closed, so driven is checked after the drive ran.
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(QTest::qWaitFor([] { return OpenDialog() != nullptr; }, 5000));
            drive(*OpenDialog());
            driven = true;
        });
        QTest::keyClick(window.get(), Qt::Key_M, Qt::ControlModifier);
        EXPECT_TRUE(driven);
    }

    // Record, the countdown, and the take running.
    static void StartTake(VoiceRecordDialog& dialog) {
        ASSERT_TRUE(Button(&dialog, "Record")->isEnabled());
        // Record starts a countdown at once, and the take itself only starts after it.
        Button(&dialog, "Record")->click();
        EXPECT_EQ(dialog.stage(), VoiceRecordDialog::Stage::Countdown);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return dialog.stage() == VoiceRecordDialog::Stage::Recording; },
                            (voice::kCountdownSeconds + 2) * 1000));
    }

    // Keys to the studio as a user types them: to its focus widget, once it is active again.
    void keys(std::initializer_list<QKeyCombination> combinations) {
        // A dialog that closed may leave the studio inactive, so it is activated first, and keys
        // then reach its focus widget.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        for (const QKeyCombination combination : combinations) {
            QTest::keyClick(
                QApplication::focusWidget() ? QApplication::focusWidget() : window.get(),
                combination.key(), combination.keyboardModifiers());
        }
    }

    TempFolder folder;
    std::string talk;
    test::RecordingSoundPlayer sound;
    FakeCapture capture;
    std::unique_ptr<StudioWindow> window;
};

TEST_F(VoiceStudioTest, ATakeBecomesTheTalkUndoablyAndCtrlSSavesItsSound) {
    // The live view of the talk, open on the microphone, gives it up to the take.
    keys({Qt::CTRL | Qt::Key_L});
    // The live view is opened on the microphone before recording, so the test can check it is
    // closed once the take is used.
    ASSERT_NE(window->liveView(), nullptr);
    EXPECT_TRUE(capture.running);
    Track performed;
    record([&](VoiceRecordDialog& dialog) {
        EXPECT_TRUE(capture.running) << "the level meter listens before the take";
        StartTake(dialog);
        // Quiet syllables before loud ones: heard live they open the mouth, drafted on the whole
        // take, against the loud ones, they do not.
        capture.feed(Silence(400));
        // 400 ms of silence plus three syllables of 300 ms is 1.3 s, at least the 20 ticks waited
        // for at 50 ms a tick.
        capture.feed(Syllables(3, 800));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.take()->ticks() >= 20; }, 5000));
        // The set key is pressed partway through the take, between the quiet and the loud
        // syllables.
        QTest::keyClick(&dialog, Qt::Key_2);  // the set from the next tick decided
        capture.feed(Syllables(3));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.take()->ticks() >= 40; }, 5000));
        Button(&dialog, "Stop")->click();
        ASSERT_EQ(dialog.stage(), VoiceRecordDialog::Stage::Done);
        // Stop ends the take and stops the capture, and the dialog reaches Done.
        EXPECT_FALSE(capture.running);
        dialog.findChildren<QRadioButton*>().at(1)->click();  // as performed live
        // The live track is kept for comparison. The next line requires it to differ from the
        // draft, so the radio choice matters.
        performed = dialog.take()->liveTrack();
        ASSERT_NE(performed, dialog.take()->draftTrack()) << "the sound tells the choices apart";
        Button(&dialog, "Use the take")->click();
    });
    ASSERT_FALSE(performed.empty());
    EXPECT_EQ(window->liveView(), nullptr);
    EXPECT_EQ(window->session()->track(), performed);
    EXPECT_TRUE(window->windowTitle().startsWith("talk*"));
    // The session's sound now points away from the companion file until a save writes it there.
    EXPECT_NE(window->session()->soundPath(), folder.file("talk.mbs"));

    keys({Qt::CTRL | Qt::Key_Z});
    // Undo brings back both the 40-tick track and the old sound path, so the take counts as one
    // step.
    EXPECT_EQ(window->session()->length(), 40);
    EXPECT_EQ(window->session()->soundPath(), folder.file("talk.mbs"));
    keys({Qt::CTRL | Qt::SHIFT | Qt::Key_Z});
    EXPECT_EQ(window->session()->track(), performed);

    keys({Qt::CTRL | Qt::Key_S});
    EXPECT_FALSE(window->windowTitle().contains('*'));
    Talk saved;
    ASSERT_TRUE(test::Succeeded(ReadTalkFile(saved, talk)));
    // The file read back holds the performed track, and the companion sound file holds exactly the
    // samples fed in.
    EXPECT_EQ(TrackOfTalk(saved), performed);
    EXPECT_EQ(WaveSamples(folder.file("talk.mbs")), capture.fed)
        << "the companion holds every sample of the take";
}

TEST_F(VoiceStudioTest, ALostDeviceKeepsTheTakeAndEscapeAsksBeforeThrowingItAway) {
    record([&](VoiceRecordDialog& dialog) {
        StartTake(dialog);
        capture.feed(Syllables(4));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.take()->ticks() >= 20; }, 5000));
        // The message box is answered by a timer set up before the loss, since the box blocks once
        // it shows.
        const auto told = AnswerWhenShown(QMessageBox::Ok);  // the message saying so
        // The device goes missing while recording. The take must end in Done, keep its sound and
        // stay usable.
        capture.gone = true;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return dialog.stage() == VoiceRecordDialog::Stage::Done && *told; }, 5000));
        EXPECT_TRUE(dialog.deviceLost());
        EXPECT_EQ(dialog.take()->sound(), capture.fed) << "nothing delivered is lost";
        EXPECT_TRUE(Button(&dialog, "Use the take")->isEnabled());

        // Escape on a finished take asks first. Cancel keeps the dialog open, and Discard closes
        // it without using the take.
        AnswerWhenShown(QMessageBox::Cancel);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible()) << "kept on Cancel";
        AnswerWhenShown(QMessageBox::Discard);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    // The session keeps its 40 ticks, its sound path and its unmodified title.
    EXPECT_EQ(window->session()->length(), 40);
    EXPECT_EQ(window->session()->soundPath(), folder.file("talk.mbs"));
    EXPECT_FALSE(window->windowTitle().contains('*'));
}

TEST(VoiceNewTalkTest, WithNoTalkOpenTheTakeMakesANewTalkOfThePicturesChosen) {
    TempFolder folder;
    QImage picture(120, 90, QImage::Format_RGB32);
    // Two solid 120 by 90 pictures, red for closed and green for open, chosen as the new talk's
    // two frames.
    for (const auto& [name, colour] :
         {std::pair{"closed.png", qRgb(200, 0, 0)}, std::pair{"open.png", qRgb(0, 200, 0)}}) {
        picture.fill(colour);
        ASSERT_TRUE(picture.save(QString::fromStdString(folder.file(name))));
    }
    test::RecordingSoundPlayer sound;
    FakeCapture capture;
    StudioWindow window(sound, QString());
    window.setCapture(&capture);
    window.show();
    // The window opens with no talk, so Ctrl+M goes through the new-talk dialog instead of
    // straight to recording.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    Track drafted;
    // The pictures first: the dialog asks for no sound and no track.
    WhenShown<NewTalkDialog>([&](NewTalkDialog& dialog) {
        const QList<QToolButton*> choose = dialog.findChildren<QToolButton*>();
        for (const char* name : {"closed.png", "open.png"}) {
            const QString path = QString::fromStdString(folder.file(name));
            // The file-dialog answer is armed before each click, because each choose button blocks
            // in its own file dialog.
            ChooseWhenAsked(path);
            // The first choose button takes the closed picture and the second the open one, told
            // apart by the file name's first letter.
            choose[name[0] == 'c' ? 0 : 1]->click();
        }
        // Armed before Ok, since Ok leads on to the record dialog, which blocks inside this
        // callback.
        WhenShown<VoiceRecordDialog>([&](VoiceRecordDialog& record) {
            Button(&record, "Record")->click();
            // Up to six seconds, to allow for the countdown before the take starts.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return record.stage() == VoiceRecordDialog::Stage::Recording; }, 6000));
            capture.feed(Syllables(4));
            ASSERT_TRUE(QTest::qWaitFor([&] { return record.take()->ticks() >= 20; }, 5000));
            Button(&record, "Stop")->click();
            drafted = record.take()->draftTrack();
            Button(&record, "Use the take")->click();
        });
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    QTest::keyClick(&window, Qt::Key_M, Qt::ControlModifier);

    ASSERT_NE(window.session(), nullptr);
    // The new talk has the one set made from the two pictures.
    EXPECT_EQ(window.session()->setCount(), 1);
    // The middle of frame 2 is expected to hold the open picture's green, stored in the session's
    // colour form.
    EXPECT_EQ(window.session()->frame(1, 2)[200 * 400 + 200], ToColourRef(qRgb(0, 200, 0)));
    EXPECT_EQ(window.session()->track(), drafted) << "the default track: the take drafted";
    // The sound path points at a file holding every sample fed.
    EXPECT_EQ(WaveSamples(window.session()->soundPath()), capture.fed);
    EXPECT_TRUE(window.windowTitle().startsWith("Untitled*"));
}

// The live view on four solid pictures: set s closed is closedColour(s), open openColour(s).
QRgb ClosedColour(int set) {
    // Hues 60 degrees apart for each set, with closed darker than open, so every set and frame
    // pair gets its own colour.
    return QColor::fromHsv(set * 60, 255, 120).rgb();
}
QRgb OpenColour(int set) {
    return QColor::fromHsv(set * 60, 255, 250).rgb();
}

TEST(LiveViewTest, TheMouthFollowsTheMicrophoneAndTheKeysChooseSetAndSize) {
    TalkPictures pictures;
    pictures.sets = 2;
    // Pictures are filled for every set slot, although the talk reports only two sets.
    for (int set = 1; set <= kSetCount; ++set) {
        for (int frame = 1; frame <= kFrameCount; ++frame) {
            QImage image(kPictureSide, kPictureSide, QImage::Format_RGB32);
            // Each picture is white with a coloured 200 by 200 square from 100 to 299, so pixel
            // 200,200 shows the face and a corner shows the background.
            image.fill(Qt::white);  // the background, around a face
            const QColor face = frame == 1 ? ClosedColour(set) : OpenColour(set);
            for (int y = 100; y < 300; ++y) {
                for (int x = 100; x < 300; ++x) {
                    image.setPixelColor(x, y, face);
                }
            }
            // Stored set by set, closed frame then open frame.
            pictures.pictures[static_cast<std::size_t>((set - 1) * kFrameCount + frame - 1)] =
                image;
        }
    }
    FakeCapture capture;
    LiveView view(capture, pictures);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(test::Succeeded(view.start(std::string())));
    // With no device named, the capture is expected to start at the last rate listed in
    // kCaptureRates.
    EXPECT_EQ(capture.rate_, kCaptureRates[std::size(kCaptureRates) - 1]);
    const auto pixel = [&](int x, int y) { return view.grab().toImage().pixel(x, y); };

    // Half a second of silence at the capture's own rate is ten ticks of 50 ms. The wait asks for
    // nine, and the mouth stays closed.
    capture.feed(std::vector<std::int16_t>(static_cast<std::size_t>(capture.rate_ / 2), 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.ticks() >= 9; }, 5000));
    EXPECT_EQ(pixel(200, 200), ClosedColour(1));
    // The view shows the last tick decided: a loud stretch still going on.
    std::vector<std::int16_t> loud = Syllables(1);
    // Only the first half of a syllable, 150 ms of tone with no silence after it, so the sound is
    // still loud when the view updates.
    loud.resize(loud.size() / 2);
    capture.feed(loud);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.shown().picture == Picture::Second; }, 5000));
    EXPECT_EQ(pixel(200, 200), OpenColour(1)) << "painted as soon as the detector opens it";
    // Another half second of silence closes the mouth again.
    capture.feed(std::vector<std::int16_t>(static_cast<std::size_t>(capture.rate_ / 2), 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.shown().picture == Picture::First; }, 5000));

    QTest::keyClick(&view, Qt::Key_2);
    // Set 3 does not exist in a two-set talk, so the key is ignored and set 2 stays.
    QTest::keyClick(&view, Qt::Key_3);  // the talk has two sets
    EXPECT_EQ(view.shown().set, 2);
    // Holding Z forces the open picture, whatever the microphone hears.
    QTest::keyPress(&view, Qt::Key_Z);
    EXPECT_EQ(pixel(200, 200), OpenColour(2));
    QTest::keyRelease(&view, Qt::Key_Z);

    // The key colour replaces the white background at the corner but leaves the face untouched.
    view.setKeyColour(QColor(0, 255, 0));
    EXPECT_EQ(pixel(5, 5), qRgb(0, 255, 0)) << "the picture's background is keyed";
    EXPECT_NE(pixel(200, 200), qRgb(0, 255, 0));
    // X doubles the view, making it at least twice the picture's side in width.
    QTest::keyClick(&view, Qt::Key_X);
    EXPECT_TRUE(view.doubled());
    EXPECT_GE(view.width(), 2 * kPictureSide);
}

}  // namespace
}  // namespace mumblo::studio
