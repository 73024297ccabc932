/*
 * Scripts the program's whole making and playing road in this one process, on the real Qt timers
 * and an SDL sound player, then prints the peak resident memory. It writes a scratch folder
 * holding two bitmaps and a minute of float stereo sound, then builds the main window and the
 * controllers that share its AppState, with Timer1 driving the recorder and Timer2 driving the
 * player. The steps run in a fixed order: capture the sets, choose the sound, record, save, open
 * and play. Playback runs until the screen leaves PlayTalk.
 */
#include "bench/MemoryRoad.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/Form1.h"
#include "app/QtTicker.h"
#include "bench/BenchFixtures.h"
#include "pictures/SetCapture.h"
#include "platform/SdlSoundPlayer.h"
#include "recording/KeyCodes.h"
#include "recording/Recorder.h"
#include "recording/SoundChoice.h"
#include "talkfile/TalkPlayer.h"
#include "talkfile/TalkSaver.h"
#include "tests/support/ScriptedMessageBoxes.h"

namespace mumblo::bench {
namespace {

// Peak resident memory of this process so far, in kB.
long peakResidentKb() {
    // Reads the status file token by token; VmHWM is the high-water mark of resident memory, so
    // later frees never lower it.
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        // Only the first token of each line is compared as a key; the rest of the line, up to 4096
        // characters, is skipped.
        status.ignore(4096, '\n');
    }
    // Reached when the file cannot be opened or has no VmHWM line.
    return -1;
}

}  // namespace

int RunMemoryRoad() {
    const std::string folder = MakeScratchFolder();
    WriteBitmap(folder + "/closed.bmp", 3);
    WriteBitmap(folder + "/open.bmp", 4);
    // The largest sound people use: a minute of 48 kHz float stereo (23 MB).
    WriteFloatStereoWave(folder + "/voice.wav", 60.0, 48000);

    Form1 form;
    form.Load(QSize(1024, 768));
    form.show();
    test::ScriptedMessageBoxes boxes;
    // The preview is heard for a second, then cut short as closing the window would.
    SdlSoundPlayer* self = nullptr;
    QElapsedTimer previewing;
    // The lambda captures `self` by reference, so it sees the address that is stored once the
    // player exists. Until `previewing` is started it never aborts.
    SdlSoundPlayer sound([&] {
        if (previewing.isValid() && previewing.elapsed() > 1000) {
            self->abortWait();
        }
    });
    self = &sound;
    AppState& state = form.state();
    QtTicker sampler(*form.Timer1());
    QtTicker stepper(*form.Timer2());
    SetCapture capture(state, boxes, form);
    SoundChoice choice(state, boxes, sound, form, form.Command4Caption());
    Recorder recorder(state, boxes, sound, form, form.frames(), form.Command5Caption(), sampler);
    TalkSaver saver(state, boxes, form);
    TalkPlayer player(state, boxes, sound, form, form.frames(), stepper);
    QObject::connect(form.Timer1(), &QTimer::timeout, [&] { recorder.tick(); });
    QObject::connect(form.Timer2(), &QTimer::timeout, [&] { player.tick(); });

    // Runs the event loop, as the program does, for `ms` or until `done`.
    auto runFor = [](int ms, const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms && !done()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    };

    form.changeScreen(ChoosePictures);
    for (int set = 1; set <= kSetCount; ++set) {
        capture.click({0, folder, "closed.bmp"}, {1, folder, "open.bmp"});
    }
    // Started just before the sound is chosen, so the one-second cut counts from the preview.
    previewing.start();
    choice.click({0, folder, "voice.wav"});
    // Three seconds of recording on the real ticks, Z and the sets changing as a performer would.
    recorder.click();
    // Twelve steps of 250 ms make three seconds; `step % 4` cycles the keys 1 to 4.
    for (int step = 0; step < 12; ++step) {
        recorder.keyDown(VK_Z);
        runFor(125, [] { return false; });
        recorder.keyUp(VK_Z);
        recorder.keyDown(VK_1 + step % 4);
        runFor(125, [] { return false; });
    }
    recorder.click();
    const int recorded = state.TalkTrack(1, 0).toInt();
    saver.click(folder, "road");
    form.changeScreen(OpenTalk);
    player.click({0, folder, "road.mbl"});
    // Allows 50 ms per recorded tick plus 5 s of slack: for example, 60 ticks give 8000 ms. The
    // loop stops early once playback leaves PlayTalk.
    runFor(recorded * 50 + 5000, [&] { return state.ScreenMode != PlayTalk; });
    const bool reachedEnd = recorded > 0 && state.ScreenMode == MainMenu &&
                            std::filesystem::exists(folder + "/road.mbs");
    // Removing the folder first does not change the figure, since VmHWM only keeps its peak.
    std::filesystem::remove_all(folder);

    const long peak = peakResidentKb();
    std::printf(
        "\nPeak resident memory through making and playing a talk with a 60 s 48 kHz float stereo "
        "sound (%d samples recorded on the real ticks): %.1f MB (target < 80 MB: %s)%s\n",
        recorded, static_cast<double>(peak) / 1024.0, peak < 80 * 1024 ? "met" : "MISSED",
        reachedEnd ? "" : "  [the scripted road did not reach its end]");
    // Fails unless something was recorded, playback returned to the main menu, and the saved sound
    // file existed.
    return reachedEnd ? 0 : 1;
}

}  // namespace mumblo::bench
