#include "bench/MemoryRoad.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/DirList.h"
#include "app/FileList.h"
#include "app/Form1.h"
#include "app/Handlers.h"
#include "bench/BenchFixtures.h"
#include "core/VirtualKeys.h"
#include "platform/SdlSoundPlayer.h"
#include "tests/support/ScriptedMessageBoxes.h"

namespace mumblo::bench {
namespace {

// Peak resident memory of this process so far, in kB.
long peakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(4096, '\n');
    }
    return -1;
}

}  // namespace

int RunMemoryRoad() {
    const std::string folder = MakeScratchFolder();
    WriteBitmap(folder + "/closed.bmp", 3);
    WriteBitmap(folder + "/open.bmp", 4);
    // The largest sound people use: a minute of 48 kHz float stereo (23 MB).
    WriteFloatStereoWave(folder + "/voice.wav", 60.0, 48000);

    // The program as main wires it, with every question answered Yes, driven through its
    // buttons on the real ticks of its event loop.
    Form1 form;
    form.Load(QSize(1024, 768));
    form.show();
    test::ScriptedMessageBoxes boxes;
    // The preview is heard for a second, then cut short as closing the window would.
    SdlSoundPlayer* self = nullptr;
    QElapsedTimer previewing;
    SdlSoundPlayer sound([&] {
        if (previewing.isValid() && previewing.elapsed() > 1000) {
            self->abortWait();
        }
    });
    self = &sound;
    Handlers handlers(form, boxes, sound);
    AppState& state = form.state();
    const QString scratch = QString::fromStdString(folder);

    // Runs the event loop, as the program does, for `ms` or until `done`.
    auto runFor = [](int ms, const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms && !done()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    };

    form.Command1()->click();
    form.Dir1()->setPath(scratch);
    form.Dir2()->setPath(scratch);
    for (int set = 1; set <= kSetCount; ++set) {
        form.File1()->selectFile(QStringLiteral("closed.bmp"));
        form.File2()->selectFile(QStringLiteral("open.bmp"));
        form.Command3()->click();
    }
    form.File1()->selectFile(QStringLiteral("voice.wav"));
    previewing.start();
    form.Command4()->click();
    // Three seconds of recording on the real ticks, Z and the sets changing as a performer would.
    form.Command5()->click();
    for (int step = 0; step < 12; ++step) {
        handlers.recorder.keyDown(VK_Z);
        runFor(125, [] { return false; });
        handlers.recorder.keyUp(VK_Z);
        handlers.recorder.keyDown(VK_1 + step % 4);
        runFor(125, [] { return false; });
    }
    form.Command5()->click();
    const int recorded = state.TalkTrack.length().toInt();
    form.Text1()->setText(QStringLiteral("road"));
    form.Command6()->click();
    form.Command2()->click();
    form.File1()->selectFile(QStringLiteral("road.mbl"));
    form.Command7()->click();
    runFor(recorded * 50 + 5000, [&] { return !(state.ScreenMode == Screen::PlayTalk); });
    const bool reachedEnd = recorded > 0 && state.ScreenMode == Screen::MainMenu &&
                            std::filesystem::exists(folder + "/road.mbs");
    std::filesystem::remove_all(folder);

    const long peak = peakResidentKb();
    std::printf(
        "\nPeak resident memory through making and playing a talk with a 60 s 48 kHz float stereo "
        "sound (%d samples recorded on the real ticks): %.1f MB (target < 80 MB: %s)%s\n",
        recorded, static_cast<double>(peak) / 1024.0, peak < 80 * 1024 ? "met" : "MISSED",
        reachedEnd ? "" : "  [the scripted road did not reach its end]");
    return reachedEnd ? 0 : 1;
}

}  // namespace mumblo::bench
