#include "bench/MemoryRoad.h"

#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <filesystem>
#include <fstream>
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
    WriteWave(folder + "/voice.wav", 0.3);

    // The program as main wires it, with every question answered Yes; the buttons are clicked
    // and the 50 ms ticks called directly, as fast as they go.
    Form1 form;
    form.Load(QSize(1024, 768));
    form.show();
    test::ScriptedMessageBoxes boxes;
    SdlSoundPlayer sound;
    Handlers handlers(form, boxes, sound);
    AppState& state = form.state();
    const QString scratch = QString::fromStdString(folder);

    form.Command1()->click();
    form.Dir1()->setPath(scratch);
    form.Dir2()->setPath(scratch);
    for (int set = 1; set <= kSetCount; ++set) {
        form.File1()->selectFile(QStringLiteral("closed.bmp"));
        form.File2()->selectFile(QStringLiteral("open.bmp"));
        form.Command3()->click();
    }
    form.File1()->selectFile(QStringLiteral("voice.wav"));
    form.Command4()->click();
    form.Command5()->click();
    for (int tick = 1; tick <= 200; ++tick) {
        if (tick % 20 == 0) {
            handlers.recorder.keyDown(VK_Z);
        }
        if (tick % 20 == 10) {
            handlers.recorder.keyUp(VK_Z);
            handlers.recorder.keyDown(VK_1 + tick / 20 % 4);
        }
        handlers.recorder.tick();
    }
    form.Command5()->click();
    form.Text1()->setText(QStringLiteral("road"));
    form.Command6()->click();
    form.Command2()->click();
    form.File1()->selectFile(QStringLiteral("road.mbl"));
    form.Command7()->click();
    while (state.ScreenMode == Screen::PlayTalk) {
        handlers.player.tick();
    }
    const bool reachedEnd =
        state.ScreenMode == Screen::MainMenu && std::filesystem::exists(folder + "/road.mbs");
    std::filesystem::remove_all(folder);

    const long peak = peakResidentKb();
    std::printf(
        "\nPeak resident memory through making and playing a talk: %.1f MB "
        "(target < 80 MB: %s)%s\n",
        static_cast<double>(peak) / 1024.0, peak < 80 * 1024 ? "met" : "MISSED",
        reachedEnd ? "" : "  [the scripted road did not reach its end]");
    return reachedEnd ? 0 : 1;
}

}  // namespace mumblo::bench
