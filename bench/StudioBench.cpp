// mumblo-studio-bench: the studio's five figures, each beside a reference doing the same work
// without the studio around it, ten runs each with their spread (the standard deviation). Run from
// the build folder: build/mumblo-studio-bench (about half a minute). The window is painted on Qt's
// offscreen platform.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/SoundPlayer.h"
#include "platform/WaveStream.h"
#include "studio/EditSession.h"
#include "studio/StudioWindow.h"
#include "studio/Waveform.h"
#include "talk/History.h"
#include "talk/TalkFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TalkBuilder.h"

using namespace mumblo;

namespace {

constexpr int kRate = 48000;
constexpr int kSeconds = 60;

// A quiet sound player: the benchmarks measure drawing, not a device.
class SilentPlayer : public SoundPlayer {
public:
    bool sndPlaySound(const std::string&, unsigned) override { return true; }
};

struct Fixture {
    std::string folder;
    std::string talk;
    std::string sound;
};

// A 60 s talk (1,200 ticks, a mouth opening every few ticks over four sets) with a 60 s 48 kHz
// stereo 16-bit sound companion of speech-like bursts.
const Fixture& TheFixture() {
    static const Fixture fixture = [] {
        Fixture f;
        f.folder = (std::filesystem::temp_directory_path() / "mumblo-studio-bench").string();
        std::filesystem::create_directories(f.folder);
        f.talk = f.folder + "/talk.mbl";
        f.sound = f.folder + "/talk.mbs";
        std::vector<test::TrackSpan> spans;
        for (int i = 0; i < kMaxTicks / 6; ++i) {
            spans.push_back({4, i % kSetCount + 1, 1});
            spans.push_back({2, i % kSetCount + 1, 2});
        }
        const std::unique_ptr<AppState> talk = test::MakeTalk(spans);
        if (!WriteTalkFile(*talk, f.talk).ok()) {
            std::fprintf(stderr, "cannot write %s\n", f.talk.c_str());
            std::exit(1);
        }
        std::string data;
        data.reserve(static_cast<std::size_t>(kRate) * kSeconds * 4);
        for (int i = 0; i < kRate * kSeconds; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double envelope = std::max(0.0, std::sin(2 * M_PI * 2.5 * t));
            const auto v =
                static_cast<std::int16_t>(12000 * envelope * std::sin(2 * M_PI * 180 * t));
            test::PutLe(data, static_cast<std::uint16_t>(v), 2);
            test::PutLe(data, static_cast<std::uint16_t>(v), 2);
        }
        const std::string wave = test::WaveFile(kRate, 2, 16, data);
        std::ofstream(f.sound, std::ios::binary)
            .write(wave.data(), static_cast<std::streamsize>(wave.size()));
        return f;
    }();
    return fixture;
}

void Repeated(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(10)->ReportAggregatesOnly(true);
}

// ---------------------------------------------------------------- open to first paint

// The studio as main wires it, opening the talk and painting the whole window once.
void BM_StudioOpenToFirstPaint(benchmark::State& state) {
    const Fixture& f = TheFixture();
    SilentPlayer sound;
    for (auto _ : state) {
        studio::StudioWindow window(sound, QString());
        window.resize(1000, 720);
        window.show();
        window.openTalk(QString::fromStdString(f.talk));
        window.repaint();
        benchmark::DoNotOptimize(window.session());
    }
}
BENCHMARK(BM_StudioOpenToFirstPaint)->Apply(Repeated);

// The same, on to the last piece of the waveform painted (its pieces come between events).
void BM_StudioOpenToWholeWaveform(benchmark::State& state) {
    const Fixture& f = TheFixture();
    SilentPlayer sound;
    for (auto _ : state) {
        studio::StudioWindow window(sound, QString());
        window.resize(1000, 720);
        window.show();
        window.openTalk(QString::fromStdString(f.talk));
        for (int i = 0; i < 200; ++i) {
            QCoreApplication::processEvents();
        }
        window.repaint();
    }
}
BENCHMARK(BM_StudioOpenToWholeWaveform)->Apply(Repeated);

// Reference: the bytes of both files read, and a window of the same size painted empty.
void BM_ReferenceReadFilesAndPaint(benchmark::State& state) {
    const Fixture& f = TheFixture();
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        for (const std::string& path : {f.talk, f.sound}) {
            std::ifstream in(path, std::ios::binary);
            while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) ||
                   in.gcount() > 0) {
            }
        }
        QWidget window;
        window.resize(1000, 720);
        window.show();
        window.repaint();
    }
}
BENCHMARK(BM_ReferenceReadFilesAndPaint)->Apply(Repeated);

// ---------------------------------------------------------------- waveform

void BM_StudioWaveform60s(benchmark::State& state) {
    const Fixture& f = TheFixture();
    for (auto _ : state) {
        Result<studio::Waveform> wave = studio::WaveformBuilder::whole(f.sound);
        benchmark::DoNotOptimize(wave.value().ms());
    }
}
BENCHMARK(BM_StudioWaveform60s)->Apply(Repeated);

// Reference: the 16-bit samples read straight from the file and their peaks per millisecond.
void BM_ReferenceRawPeaks60s(benchmark::State& state) {
    const Fixture& f = TheFixture();
    std::vector<std::int16_t> samples(static_cast<std::size_t>(kRate / 1000) * 2 * 1000);
    for (auto _ : state) {
        std::ifstream in(f.sound, std::ios::binary);
        in.seekg(44);
        std::vector<std::pair<std::int16_t, std::int16_t>> peaks;
        peaks.reserve(kSeconds * 1000);
        while (in.read(reinterpret_cast<char*>(samples.data()),
                       static_cast<std::streamsize>(samples.size() * 2)) ||
               in.gcount() > 0) {
            const std::size_t count = static_cast<std::size_t>(in.gcount()) / 2;
            for (std::size_t ms = 0; ms + 96 <= count; ms += 96) {
                std::int16_t low = samples[ms];
                std::int16_t high = samples[ms];
                for (std::size_t i = ms; i < ms + 96; ++i) {
                    low = std::min(low, samples[i]);
                    high = std::max(high, samples[i]);
                }
                peaks.emplace_back(low, high);
            }
        }
        benchmark::DoNotOptimize(peaks.data());
    }
}
BENCHMARK(BM_ReferenceRawPeaks60s)->Apply(Repeated);

// ---------------------------------------------------------------- an edit, a scrub step

struct OpenWindow {
    SilentPlayer sound;
    studio::StudioWindow window{sound, QString()};
    OpenWindow() {
        window.resize(1000, 720);
        window.show();
        window.openTalk(QString::fromStdString(TheFixture().talk));
        for (int i = 0; i < 200; ++i) {
            QCoreApplication::processEvents();
        }
        window.repaint();
    }
    QWidget* focus() { return QApplication::focusWidget() ? QApplication::focusWidget() : &window; }
};

// O over a selection of 20 ticks, through the key and its shortcut, and the window repainted.
void BM_StudioEditWithRepaint(benchmark::State& state) {
    OpenWindow open;
    QTest::keyClick(open.focus(), Qt::Key_Home);
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(open.focus(), Qt::Key_Right, Qt::ShiftModifier);
    }
    bool openMouth = true;
    for (auto _ : state) {
        QTest::keyClick(open.focus(), openMouth ? Qt::Key_O : Qt::Key_C);
        open.window.repaint();
        openMouth = !openMouth;
    }
}
BENCHMARK(BM_StudioEditWithRepaint)->Apply(Repeated);

// One tick on (Right), the picture and the timeline repainted: what each scrub step costs.
void BM_StudioScrubStepRepaint(benchmark::State& state) {
    OpenWindow open;
    int step = 0;
    for (auto _ : state) {
        QTest::keyClick(open.focus(), step++ % 400 < 200 ? Qt::Key_Right : Qt::Key_Left);
        open.window.repaint();
    }
}
BENCHMARK(BM_StudioScrubStepRepaint)->Apply(Repeated);

// Reference for both: the same window repainted with nothing changed.
void BM_ReferenceRepaintOnly(benchmark::State& state) {
    OpenWindow open;
    for (auto _ : state) {
        open.window.repaint();
    }
}
BENCHMARK(BM_ReferenceRepaintOnly)->Apply(Repeated);

// ---------------------------------------------------------------- history memory

std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// 1,000 edits of a 1,200-tick talk kept for undo: the heap they take (bytes, as a counter).
void BM_StudioHistory1000Edits(benchmark::State& state) {
    for (auto _ : state) {
        auto talk = std::make_unique<Talk>(
            static_cast<const Talk&>(*test::MakeTalk({{kMaxTicks, 1, 1}}, 1)));
        studio::EditSession session(std::move(talk));
        const std::size_t before = HeapInUse();
        for (int edit = 0; edit < 1000; ++edit) {
            session.select(edit + 1, edit + 100);
            benchmark::DoNotOptimize(
                session.markPicture(edit % 2 ? Picture::First : Picture::Second).ok());
        }
        state.counters["heap_MB"] = static_cast<double>(HeapInUse() - before) / (1 << 20);
        state.counters["history_MB"] = static_cast<double>(session.historyBytes()) / (1 << 20);
    }
}
BENCHMARK(BM_StudioHistory1000Edits)->Apply(Repeated);

// Reference: the bare history of 1,000 tracks.
void BM_ReferenceBareHistory1000(benchmark::State& state) {
    for (auto _ : state) {
        const std::size_t before = HeapInUse();
        History<Track> history(Track(kMaxTicks), std::size_t{1} << 30,
                               [](const Track& t) { return t.size() * sizeof(Sample); });
        Track track(kMaxTicks);
        for (int edit = 0; edit < 1000; ++edit) {
            track[static_cast<std::size_t>(edit)].picture = Picture::Second;
            history.apply(track);
        }
        state.counters["heap_MB"] = static_cast<double>(HeapInUse() - before) / (1 << 20);
    }
}
BENCHMARK(BM_ReferenceBareHistory1000)->Apply(Repeated);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(TheFixture().folder);
    return 0;
}
