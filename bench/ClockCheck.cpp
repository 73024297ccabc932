// The 50 ms clocks driven by the real Qt timers: how far each tick lands from its ideal time
// (n x 50 ms after the start) for the sampler and for the playback.

#include "bench/ClockCheck.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/Form1.h"
#include "app/QtTicker.h"
#include "bench/BenchFixtures.h"
#include "recording/Recorder.h"
#include "talkfile/TalkFile.h"
#include "talkfile/TalkPlayer.h"
#include "tests/support/RecordingSoundPlayer.h"
#include "tests/support/ScriptedMessageBoxes.h"

namespace mumblo::bench {
namespace {

constexpr int kTicks = 200;
constexpr double kIntervalMs = 50.0;

struct Deviations {
    double meanMs, p99Ms, worstMs, driftMs;
};

// Deviation of tick n (1-based) from start + n x 50 ms.
Deviations summarise(const std::vector<qint64>& tickNs, qint64 startNs) {
    std::vector<double> deviation;
    for (std::size_t i = 0; i < tickNs.size(); ++i) {
        const double ideal = static_cast<double>(startNs) + (i + 1) * kIntervalMs * 1e6;
        deviation.push_back(std::abs(static_cast<double>(tickNs[i]) - ideal) / 1e6);
    }
    Deviations d{};
    for (double v : deviation) {
        d.meanMs += v / static_cast<double>(deviation.size());
    }
    d.worstMs = *std::max_element(deviation.begin(), deviation.end());
    const double last = static_cast<double>(tickNs.back()) - static_cast<double>(startNs) -
                        static_cast<double>(tickNs.size()) * kIntervalMs * 1e6;
    d.driftMs = last / 1e6;
    std::sort(deviation.begin(), deviation.end());
    d.p99Ms = deviation[static_cast<std::size_t>(0.99 * static_cast<double>(deviation.size() - 1))];
    return d;
}

void print(const char* clock, const Deviations& d) {
    std::printf("%-22s %8.3f %8.3f %8.3f %+9.3f   drift < 5 ms, p99 < 3 ms: %s\n", clock, d.meanMs,
                d.p99Ms, d.worstMs, d.driftMs,
                std::abs(d.driftMs) < 5.0 && d.p99Ms < 3.0 ? "met" : "MISSED");
}

}  // namespace

void RunClockCheck() {
    std::printf("\n50 ms clocks, %d ticks each, deviation of each tick from n x 50 ms (ms):\n",
                kTicks);
    std::printf("%-22s %8s %8s %8s %9s\n", "clock", "mean", "p99", "worst", "drift");

    Form1 form;
    form.Load(QSize(1024, 768));
    test::ScriptedMessageBoxes boxes;
    test::RecordingSoundPlayer sound;
    AppState& state = form.state();
    QElapsedTimer clock;
    clock.start();

    // The sampler: Start, 200 ticks, Stop (answered No).
    {
        QtTicker sampler(*form.Timer1());
        Recorder recorder(state, boxes, sound, form, form.frames(), form.Command5Caption(),
                          sampler);
        state.SetCount = 1;
        form.changeScreen(RecordTalk);
        std::vector<qint64> ticks;
        ticks.reserve(kTicks);
        QEventLoop loop;
        QObject::connect(form.Timer1(), &QTimer::timeout, &loop, [&] {
            ticks.push_back(clock.nsecsElapsed());
            recorder.tick();
            if (static_cast<int>(ticks.size()) == kTicks) {
                boxes.answer(IDNO);
                recorder.click();
                loop.quit();
            }
        });
        const qint64 start = clock.nsecsElapsed();
        recorder.click();
        loop.exec();
        print("sampler (Timer1)", summarise(ticks, start));
    }

    // The playback: a talk of 200 ticks opened from a file and played to its end.
    {
        const std::string folder = MakeScratchFolder();
        for (int t = 1; t <= kTicks; ++t) {
            state.TalkTrack(1, t) = static_cast<std::int16_t>(1 + t % 2);
            state.TalkTrack(2, t) = 1;
        }
        state.TalkTrack(1, 0) = kTicks;
        state.SetCount = 1;
        WriteTalkFile(state, folder + "/clock.mbl");
        QtTicker stepper(*form.Timer2());
        TalkPlayer player(state, boxes, sound, form, form.frames(), stepper);
        std::vector<qint64> ticks;
        ticks.reserve(kTicks);
        QEventLoop loop;
        QObject::connect(form.Timer2(), &QTimer::timeout, &loop, [&] {
            ticks.push_back(clock.nsecsElapsed());
            player.tick();
            if (state.ScreenMode == MainMenu) {
                loop.quit();
            }
        });
        form.changeScreen(OpenTalk);
        const qint64 start = clock.nsecsElapsed();
        player.click(FileSelection{0, folder, "clock.mbl"});
        loop.exec();
        print("playback (Timer2)", summarise(ticks, start));
        std::filesystem::remove_all(folder);
    }
}

}  // namespace mumblo::bench
