// The 50 ms clocks of the real program, driven by the real Qt timers while a real sound plays: for
// each sample, how far from its moment of the sound it was taken (the sampler: sample t when the
// sound reaches t x 50 ms) or shown (the playback: sample t from (t - 1) x 50 ms), for a whole
// minute of 1200 samples, and the drift as the slope fitted through those deviations.

#include "bench/ClockCheck.h"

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
#include "platform/SdlSoundPlayer.h"
#include "recording/Recorder.h"
#include "talk/TalkFile.h"
#include "talk/TalkPlayer.h"
#include "tests/support/ScriptedMessageBoxes.h"

namespace mumblo::bench {
namespace {

constexpr int kTicks = 1200;

struct Deviations {
    double meanMs = 0, p99Ms = 0, worstMs = 0, driftMsPerMinute = 0;
    int samples = 0;
};

// `late[t]`: ms between sample t's moment of the sound and the sound's position when it was
// taken or shown (negative: early). Samples never reached are NaN.
Deviations summarise(const std::vector<double>& late) {
    std::vector<double> ticks;
    std::vector<double> values;
    for (std::size_t t = 1; t < late.size(); ++t) {
        if (!std::isnan(late[t])) {
            ticks.push_back(static_cast<double>(t));
            values.push_back(late[t]);
        }
    }
    Deviations d;
    d.samples = static_cast<int>(values.size());
    if (values.size() < 2) {
        return d;
    }
    const double n = static_cast<double>(values.size());
    double mt = 0, mv = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        mt += ticks[i] / n;
        mv += values[i] / n;
    }
    double sxy = 0, sxx = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        sxy += (ticks[i] - mt) * (values[i] - mv);
        sxx += (ticks[i] - mt) * (ticks[i] - mt);
    }
    d.driftMsPerMinute = sxx > 0 ? sxy / sxx * kTicks : 0;
    std::vector<double> size;
    for (double v : values) {
        size.push_back(std::abs(v));
        d.meanMs += std::abs(v) / n;
    }
    std::sort(size.begin(), size.end());
    d.worstMs = size.back();
    d.p99Ms = size[static_cast<std::size_t>(0.99 * (n - 1))];
    return d;
}

void print(const char* clock, const Deviations& d) {
    std::printf("%-22s %6d %8.3f %8.3f %8.3f %+10.3f   drift < 2 ms/min, p99 < 3 ms: %s\n", clock,
                d.samples, d.meanMs, d.p99Ms, d.worstMs, d.driftMsPerMinute,
                d.samples == kTicks && std::abs(d.driftMsPerMinute) < 2.0 && d.p99Ms < 3.0
                    ? "met"
                    : "MISSED");
}

}  // namespace

void RunClockCheck() {
    std::printf(
        "\nThe 50 ms clocks against a playing sound, %d samples each: how late each sample "
        "was taken or shown against its moment of the sound (ms):\n",
        kTicks);
    std::printf("%-22s %6s %8s %8s %8s %10s\n", "clock", "seen", "mean", "p99", "worst",
                "drift/min");

    const std::string folder = MakeScratchFolder();
    WriteWave(folder + "/clock.wav", kTicks * kTickMs / 1000.0 + 2.0);
    Form1 form;
    form.Load(QSize(1024, 768));
    SdlSoundPlayer sound;
    AppState& state = form.state();
    QtTicker sampler(*form.Timer1());
    QtTicker stepper(*form.Timer2());

    // The sampler: Start, the minute, Stop.
    {
        Recorder recorder(state, sound, form.frames(), form.Command5Caption(), sampler);
        state.SetCount = 1;
        state.SoundPath = folder + "/clock.wav";
        form.changeScreen(Screen::RecordTalk);
        std::vector<double> late(kTicks + 1, std::nan(""));
        QEventLoop loop;
        QObject::connect(form.Timer1(), &QTimer::timeout, &loop, [&] {
            const int before = state.Tick.toInt();
            const bool ended = recorder.tick() != Recorder::TickEnd::None;
            const double played = sound.playedMilliseconds().value_or(std::nan(""));
            for (int t = before + 1; t <= std::min<int>(state.Tick.toInt(), kTicks); ++t) {
                late[static_cast<std::size_t>(t)] = played - t * kTickMs;
            }
            if (ended) {
                loop.quit();
            }
        });
        recorder.click();
        loop.exec();
        recorder.click();
        print("sampler (Timer1)", summarise(late));
    }

    // The playback: a talk of 1200 samples with that sound as its companion.
    {
        for (int t = 1; t <= kTicks; ++t) {
            state.TalkTrack(TrackRow::Frame, t) = static_cast<std::int16_t>(1 + t % 2);
            state.TalkTrack(TrackRow::Set, t) = 1;
        }
        state.TalkTrack.length() = kTicks;
        if (const Result<> written = WriteTalkFile(state, folder + "/clock.mbl"); !written.ok()) {
            std::printf("playback clock not measured: %s\n", written.error().c_str());
            return;
        }
        std::filesystem::copy_file(folder + "/clock.wav", folder + "/clock.mbs");
        TalkPlayer player(state, sound, form, form.frames(), stepper);
        std::vector<double> late(kTicks + 1, std::nan(""));
        QEventLoop loop;
        QObject::connect(form.Timer2(), &QTimer::timeout, &loop, [&] {
            const int before = state.Tick.toInt();
            player.tick();
            const int now = state.Tick.toInt();
            if (now > before && now <= kTicks) {
                late[static_cast<std::size_t>(now)] =
                    sound.playedMilliseconds().value_or(std::nan("")) - (now - 1) * kTickMs;
            }
            if (state.ScreenMode == Screen::MainMenu) {
                loop.quit();
            }
        });
        form.changeScreen(Screen::OpenTalk);
        if (const Result<> opened = player.click(FileSelection{0, folder, "clock.mbl"});
            !opened.ok()) {
            std::printf("playback clock not measured: %s\n", opened.error().c_str());
            return;
        }
        loop.exec();
        print("playback (Timer2)", summarise(late));
    }
    std::filesystem::remove_all(folder);
}

}  // namespace mumblo::bench
