// Each heavy step beside the reference that bounds it physically, measured in the same run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "app/Form1.h"
#include "app/QtTicker.h"
#include "app/SetCapture.h"
#include "bench/BenchFixtures.h"
#include "core/AppState.h"
#include "pictures/FrameSurfaces.h"
#include "platform/FileCopy.h"
#include "platform/SdlSoundPlayer.h"
#include "recording/Recorder.h"
#include "talk/TalkFile.h"
#include "talk/TalkPlayer.h"
#include "talk/TalkSave.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingSoundPlayer.h"
#include "tests/support/ScriptedMessageBoxes.h"

namespace mumblo::bench {
namespace {

// Files shared by the benchmarks of one run, in one scratch folder.
struct Scratch {
    Scratch() : folder(MakeScratchFolder()) {
        WriteBitmap(folder + "/first.bmp", 1);
        WriteBitmap(folder + "/second.bmp", 2);
    }
    ~Scratch() { std::filesystem::remove_all(folder); }
    std::string folder;
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

std::unique_ptr<AppState> filledState() {
    auto state = std::make_unique<AppState>();
    std::int32_t* cells = state->PictureStore.data();
    for (int i = 0; i < PictureStoreArray::kElements; ++i) {
        cells[i] = (i * 2654435761u) & 0xFFFFFF;
    }
    for (int t = 1; t <= kMaxTicks; ++t) {
        state->TalkTrack(TrackRow::Frame, t) = static_cast<std::int16_t>(1 + t % 2);
        state->TalkTrack(TrackRow::Set, t) = static_cast<std::int16_t>(1 + t % 4);
    }
    state->TalkTrack.length() = kMaxTicks;
    state->SetCount = 4;
    return state;
}

class Caption : public TextControl {
public:
    std::string caption() const override { return text; }
    void setCaption(const std::string& t) override { text = t; }
    std::string text = "Start";
};

// Ratios come from five runs of each side (their median and spread). The writes and the reads from
// the disk run a few times each, so that a whole bench run moves some hundreds of MB through the
// disk rather than gigabytes.
void Repeated(benchmark::internal::Benchmark* b) {
    b->Repetitions(5)->ReportAggregatesOnly(true);
}
void RepeatedWrites(benchmark::internal::Benchmark* b) {
    b->Iterations(4)->Repetitions(5)->ReportAggregatesOnly(true);
}

// --- capture of one set vs decoding its two files

void BM_DecodeTwoBitmaps(benchmark::State& st) {
    const QString first = QString::fromStdString(scratch().folder + "/first.bmp");
    const QString second = QString::fromStdString(scratch().folder + "/second.bmp");
    for (auto _ : st) {
        for (const QString& path : {first, second}) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            const QImage image = QImageReader(&file, "bmp").read();
            benchmark::DoNotOptimize(image.constBits());
        }
    }
}
BENCHMARK(BM_DecodeTwoBitmaps)->Unit(benchmark::kMillisecond)->Apply(Repeated);

void BM_CaptureSet(benchmark::State& st) {
    auto state = std::make_unique<AppState>();
    test::ScriptedMessageBoxes boxes;
    ScreenSink screens;
    SetCapture capture(*state, boxes, screens);
    const FileSelection first{0, scratch().folder, "first.bmp"};
    const FileSelection second{1, scratch().folder, "second.bmp"};
    for (auto _ : st) {
        state->SetCount = 0;
        capture.click(first, second);
        boxes.shown.clear();
    }
    benchmark::DoNotOptimize(state->PictureStore.data());
}
BENCHMARK(BM_CaptureSet)->Unit(benchmark::kMillisecond)->Apply(Repeated);

// --- painting all sets vs copying the store's bytes

void BM_MemcpyPictureStore(benchmark::State& st) {
    auto state = filledState();
    std::vector<std::uint8_t> target(sizeof(std::int32_t) * PictureStoreArray::kElements);
    for (auto _ : st) {
        std::memcpy(target.data(), state->PictureStore.data(), target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyPictureStore)->Unit(benchmark::kMillisecond)->Apply(Repeated);

void BM_RenderPictureSets(benchmark::State& st) {
    auto state = filledState();
    QImage window(400, 400, QImage::Format_RGB32);
    FrameSurfaces frames(state->PictureStore, window, {});
    for (auto _ : st) {
        frames.RenderPictureSets();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RenderPictureSets)->Unit(benchmark::kMillisecond)->Apply(Repeated);

void BM_PresentFrame(benchmark::State& st) {
    auto state = filledState();
    QImage window(400, 400, QImage::Format_RGB32);
    FrameSurfaces frames(state->PictureStore, window, {});
    frames.RenderPictureSets();
    int set = 0;
    for (auto _ : st) {
        frames.PresentFrame(1 + set % 4, 1 + set / 4 % 2);
        ++set;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PresentFrame)->Unit(benchmark::kMicrosecond);

// --- the talk file vs one write and one read of its bytes

void BM_WriteBufferOnce(benchmark::State& st) {
    const std::string path = scratch().folder + "/reference.bin";
    std::vector<std::uint8_t> bytes(talkfile::kFileSize, 1);
    for (auto _ : st) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        ::close(fd);
    }
}
BENCHMARK(BM_WriteBufferOnce)->Unit(benchmark::kMillisecond)->Apply(RepeatedWrites);

void BM_WriteBufferOnceSynced(benchmark::State& st) {
    const std::string path = scratch().folder + "/reference.bin";
    std::vector<std::uint8_t> bytes(talkfile::kFileSize, 1);
    for (auto _ : st) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        ::fsync(fd);
        ::close(fd);
    }
}
BENCHMARK(BM_WriteBufferOnceSynced)->Unit(benchmark::kMillisecond)->Apply(RepeatedWrites);

// The same work as saving, done by hand: a new file beside the target, one write, fsync, rename
// over the target and fsync of the folder, so that the rename itself survives a crash.
void BM_WriteNewFileSyncedRenamed(benchmark::State& st) {
    const std::string folder = scratch().folder;
    const std::string path = folder + "/reference.bin";
    const std::string fresh = folder + "/.reference.new";
    std::vector<std::uint8_t> bytes(talkfile::kFileSize, 1);
    for (auto _ : st) {
        const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        ::fsync(fd);
        ::close(fd);
        ::rename(fresh.c_str(), path.c_str());
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        ::fsync(dir);
        ::close(dir);
    }
}
BENCHMARK(BM_WriteNewFileSyncedRenamed)->Unit(benchmark::kMillisecond)->Apply(RepeatedWrites);

void BM_WriteTalkFile(benchmark::State& st) {
    auto state = filledState();
    const std::string path = scratch().folder + "/talk.mbl";
    for (auto _ : st) {
        benchmark::DoNotOptimize(WriteTalkFile(*state, path));
    }
}
BENCHMARK(BM_WriteTalkFile)->Unit(benchmark::kMillisecond)->Apply(RepeatedWrites);

// A sound of one second beside the talk, for the pair saves.
std::string PairSound() {
    const std::string path = scratch().folder + "/pair-sound.wav";
    std::ofstream(path, std::ios::binary) << test::SilentWave(1.0);
    return path;
}

// The window's Save It!: the talk and its sound replaced as one journalled change.
void BM_SaveTalkPair(benchmark::State& st) {
    auto state = filledState();
    state->SoundPath = PairSound();
    const std::string folder = scratch().folder;
    for (auto _ : st) {
        Result<std::unique_ptr<TalkSave>> save = TalkSave::prepare(*state, folder, "pair");
        benchmark::DoNotOptimize(save.ok() && save.value()->place().ok());
    }
}
BENCHMARK(BM_SaveTalkPair)->Unit(benchmark::kMillisecond)->Apply(RepeatedWrites);

// The same two files replaced one after the other, with no journal and no folder lock.
void BM_SaveTalkPairUnjournalled(benchmark::State& st) {
    auto state = filledState();
    const std::string sound = PairSound();
    const std::string folder = scratch().folder;
    for (auto _ : st) {
        benchmark::DoNotOptimize(CopyFileReplacing(sound, folder + "/plain.mbs").ok() &&
                                 WriteTalkFile(*state, folder + "/plain.mbl").ok());
    }
}
BENCHMARK(BM_SaveTalkPairUnjournalled)->Unit(benchmark::kMillisecond)->Apply(RepeatedWrites);

// A saved talk file for the reading benchmarks; its path, or empty (the benchmark is skipped with
// the reason) when it cannot be written.
std::string SavedTalkFile(benchmark::State& st) {
    auto state = filledState();
    const std::string path = scratch().folder + "/talk.mbl";
    if (const Result<> written = WriteTalkFile(*state, path); !written.ok()) {
        st.SkipWithError(written.error().c_str());
        return {};
    }
    return path;
}

void BM_ReadBufferOnce(benchmark::State& st) {
    const std::string path = SavedTalkFile(st);
    if (path.empty()) {
        return;
    }
    std::vector<std::uint8_t> bytes(talkfile::kFileSize);
    for (auto _ : st) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        benchmark::DoNotOptimize(::read(fd, bytes.data(), bytes.size()));
        ::close(fd);
    }
}
BENCHMARK(BM_ReadBufferOnce)->Unit(benchmark::kMillisecond)->Apply(Repeated);

// Opening, and the read it is measured against, from the page cache and from the disk (as when a
// talk is opened for the first time since the machine started).
enum class From { PageCache, Disk };

// Before a read from the disk the file's pages are dropped from the page cache (untimed). Saving
// synced the file, so none of its pages is dirty and all can be dropped.
void PrepareRead(benchmark::State& st, const std::string& path, From from) {
    if (from == From::PageCache) {
        return;
    }
    st.PauseTiming();
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
    st.ResumeTiming();
}

// Opening reads into a buffer of its own each time; so does this reference.
void ReadIntoFreshBuffer(benchmark::State& st, From from) {
    const std::string path = SavedTalkFile(st);
    if (path.empty()) {
        return;
    }
    for (auto _ : st) {
        PrepareRead(st, path, from);
        std::vector<std::uint8_t> bytes(talkfile::kFileSize);
        const int fd = ::open(path.c_str(), O_RDONLY);
        benchmark::DoNotOptimize(::read(fd, bytes.data(), bytes.size()));
        ::close(fd);
        benchmark::DoNotOptimize(bytes.data());
    }
}

void ReadTalkFileFrom(benchmark::State& st, From from) {
    const std::string path = SavedTalkFile(st);
    if (path.empty()) {
        return;
    }
    auto state = std::make_unique<AppState>();
    for (auto _ : st) {
        PrepareRead(st, path, from);
        benchmark::DoNotOptimize(ReadTalkFile(*state, path));
    }
}

void BM_ReadIntoFreshBuffer(benchmark::State& st) {
    ReadIntoFreshBuffer(st, From::PageCache);
}
BENCHMARK(BM_ReadIntoFreshBuffer)->Unit(benchmark::kMillisecond)->Apply(Repeated);

void BM_ReadTalkFile(benchmark::State& st) {
    ReadTalkFileFrom(st, From::PageCache);
}
BENCHMARK(BM_ReadTalkFile)->Unit(benchmark::kMillisecond)->Apply(Repeated);

void BM_ReadIntoFreshBufferCold(benchmark::State& st) {
    ReadIntoFreshBuffer(st, From::Disk);
}
BENCHMARK(BM_ReadIntoFreshBufferCold)->Unit(benchmark::kMillisecond)->Apply(RepeatedWrites);

void BM_ReadTalkFileCold(benchmark::State& st) {
    ReadTalkFileFrom(st, From::Disk);
}
BENCHMARK(BM_ReadTalkFileCold)->Unit(benchmark::kMillisecond)->Apply(RepeatedWrites);

// --- a play without waiting of the largest sound people use: it must return at once

void BM_PlayWithoutWaiting60s(benchmark::State& st) {
    const std::string path = scratch().folder + "/minute.wav";
    if (!std::filesystem::exists(path)) {
        WriteFloatStereoWave(path, 60.0, 48000);
    }
    SdlSoundPlayer player;
    player.sndPlaySound(path, SND_ASYNC);  // the program's first sound opens the device
    for (auto _ : st) {
        benchmark::DoNotOptimize(player.sndPlaySound(path, SND_ASYNC));
    }
}
BENCHMARK(BM_PlayWithoutWaiting60s)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// --- one tick of each 50 ms clock, with the allocations it makes

class NoFrames : public FramePresenter {
public:
    void RenderPictureSets() override {}
    void PresentFrame(int, int) override {}
};

void BM_SamplerTick(benchmark::State& st) {
    auto state = std::make_unique<AppState>();
    state->ScreenMode = ScreenNumber(Screen::RecordTalk);
    state->SetCount = 4;
    test::RecordingSoundPlayer sound;
    NoFrames frames;
    Caption caption;
    QTimer timer1;
    QtTicker sampler(timer1);
    Recorder recorder(*state, sound, frames, caption, sampler);
    recorder.click();  // start: the sampler runs
    std::uint64_t allocations = 0;
    std::uint64_t ticks = 0;
    for (auto _ : st) {
        if (state->Tick == kMaxTicks - 1) {
            state->Tick = 0;  // stay inside one take
        }
        const std::uint64_t before = AllocationCount();
        recorder.tick();
        allocations += AllocationCount() - before;
        ++ticks;
    }
    timer1.stop();
    st.counters["allocs_per_tick"] = static_cast<double>(allocations) / static_cast<double>(ticks);
}
BENCHMARK(BM_SamplerTick);

// Opens `talk`, saved into the scratch folder, with the player, as the Play button does: the
// playback ticks then show its pictures.
bool StartPlaying(const Talk& talk, TalkPlayer& player, benchmark::State& st) {
    const std::string name = "playing.mbl";
    if (!WriteTalkFile(talk, scratch().folder + "/" + name).ok() ||
        !player.click({0, scratch().folder, name}).ok()) {
        st.SkipWithError("the talk to play could not be saved and opened");
        return false;
    }
    return true;
}

void BM_PlaybackTick(benchmark::State& st) {
    auto state = filledState();
    test::RecordingSoundPlayer sound;
    ScreenSink screens;
    QImage window(400, 400, QImage::Format_RGB32);
    FrameSurfaces frames(state->PictureStore, window, {});
    QTimer timer2;
    QtTicker stepper(timer2);
    TalkPlayer player(*state, sound, screens, frames, stepper);
    if (!StartPlaying(*state, player, st)) {
        return;
    }
    state->ScreenMode = ScreenNumber(Screen::PlayTalk);
    state->Tick = 0;
    state->EndTick = kMaxTicks;
    std::uint64_t allocations = 0;
    std::uint64_t ticks = 0;
    for (auto _ : st) {
        if (state->Tick == kMaxTicks - 1) {
            state->Tick = 0;  // never reach the end
        }
        const std::uint64_t before = AllocationCount();
        player.tick();
        allocations += AllocationCount() - before;
        ++ticks;
    }
    st.counters["allocs_per_tick"] = static_cast<double>(allocations) / static_cast<double>(ticks);
}
BENCHMARK(BM_PlaybackTick);

// The same tick on the real main window: the frame is copied to the window's picture and the
// window paints itself (on Qt's offscreen platform unless a display is given), as in the program.
void BM_PlaybackTickOnWindow(benchmark::State& st) {
    Form1 form;
    form.Load(QSize(1024, 768));
    form.show();
    AppState& state = form.state();
    const auto filled = filledState();
    state.PictureStore = filled->PictureStore;
    state.TalkTrack = filled->TalkTrack;
    test::RecordingSoundPlayer sound;
    QTimer timer2;
    QtTicker stepper(timer2);
    TalkPlayer player(state, sound, form, form.frames(), stepper);
    if (!StartPlaying(state, player, st)) {
        return;
    }
    state.ScreenMode = ScreenNumber(Screen::PlayTalk);
    state.Tick = 0;
    state.EndTick = kMaxTicks;
    std::uint64_t allocations = 0;
    std::uint64_t ticks = 0;
    for (auto _ : st) {
        if (state.Tick == kMaxTicks - 1) {
            state.Tick = 0;  // never reach the end
        }
        const std::uint64_t before = AllocationCount();
        player.tick();
        QCoreApplication::processEvents();  // the update request: the window paints
        allocations += AllocationCount() - before;
        ++ticks;
    }
    st.counters["allocs_per_tick"] = static_cast<double>(allocations) / static_cast<double>(ticks);
}
BENCHMARK(BM_PlaybackTickOnWindow)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mumblo::bench
