#include "bench/MemoryRoad.h"

#include <QPushButton>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

    Form1 form;
    form.Load(QSize(1024, 768));
    form.show();
    test::ScriptedMessageBoxes boxes;
    SdlSoundPlayer sound;
    AppState& state = form.state();
    SetCapture capture(state, boxes, form);
    SoundChoice choice(state, boxes, sound, form, form.Command4Caption());
    QtTicker sampler(*form.Timer1());
    Recorder recorder(state, boxes, sound, form, form.frames(), form.Command5Caption(), sampler);
    TalkSaver saver(state, boxes, form);
    QtTicker stepper(*form.Timer2());
    TalkPlayer player(state, boxes, sound, form, form.frames(), stepper);

    form.changeScreen(ChoosePictures);
    for (int set = 1; set <= kSetCount; ++set) {
        capture.click({0, folder, "closed.bmp"}, {1, folder, "open.bmp"});
    }
    choice.click({0, folder, "voice.wav"});
    recorder.click();
    for (int tick = 1; tick <= 200; ++tick) {
        if (tick % 20 == 0) {
            recorder.keyDown(VK_Z);
        }
        if (tick % 20 == 10) {
            recorder.keyUp(VK_Z);
            recorder.keyDown(VK_1 + tick / 20 % 4);
        }
        recorder.tick();
    }
    recorder.click();
    saver.click(folder, "road");
    form.changeScreen(OpenTalk);
    player.click({0, folder, "road.mbl"});
    while (state.ScreenMode == PlayTalk) {
        player.tick();
    }
    const bool reachedEnd =
        state.ScreenMode == MainMenu && std::filesystem::exists(folder + "/road.mbs");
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
