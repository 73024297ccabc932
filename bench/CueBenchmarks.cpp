// The work of the cue commands on a 60 s talk, beyond reading and writing its file: each command
// must stay well under a tenth of a second.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "core/AppState.h"
#include "cues/Align.h"
#include "cues/CueFiles.h"
#include "talk/TrackEdits.h"

namespace mumblo::bench {
namespace {

// A minute of lively mouth: runs of 1 to 5 ticks, the set changing every few runs.
Track LivelyMinute() {
    std::mt19937 random(3);
    std::uniform_int_distribution<int> run(1, 5);
    Track track;
    Picture picture = Picture::First;
    int set = 1;
    while (track.size() < static_cast<std::size_t>(kMaxTicks)) {
        for (int n = run(random); n > 0 && track.size() < static_cast<std::size_t>(kMaxTicks);
             --n) {
            track.push_back({picture, set});
        }
        picture = picture == Picture::First ? Picture::Second : Picture::First;
        set = random() % 4 == 0 ? set % kSetCount + 1 : set;
    }
    return track;
}

void BM_CuesWrite(benchmark::State& state) {
    const Track track = LivelyMinute();
    const auto format = static_cast<cues::CueFormat>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(cues::WriteCues(track, {format, "", "", 24, "talk.mbs"}));
    }
}
BENCHMARK(BM_CuesWrite)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("tsv0_json1_dat2")
    ->Unit(benchmark::kMicrosecond);

// What retime does between reading the talk and writing it: the cue file read and mapped, the
// track rebuilt and held at least 3 ticks, and put into the talk state.
void BM_Retime(benchmark::State& state) {
    const Track track = LivelyMinute();
    const auto format = static_cast<cues::CueFormat>(state.range(0));
    const std::string text = cues::WriteCues(track, {format, "", "", 24, "talk.mbs"});
    const cues::ShapeMap shapes = cues::ShapeMap::Standard();
    auto talk = std::make_unique<AppState>();
    for (auto _ : state) {
        auto list = cues::ReadCues(text, format, 24);
        auto pictures = cues::PicturesOfCues(list.value(), shapes);
        Track retimed = Retime(track, pictures.value().pictures, std::nullopt);
        HoldAtLeast(retimed, 3);
        PutTrack(retimed, *talk);
        benchmark::DoNotOptimize(talk->TalkTrack.length());
    }
}
BENCHMARK(BM_Retime)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("tsv0_json1_dat2")
    ->Unit(benchmark::kMicrosecond);

void BM_Nudge(benchmark::State& state) {
    const Track track = LivelyMinute();
    auto talk = std::make_unique<AppState>();
    PutTrack(track, *talk);
    for (auto _ : state) {
        auto moved = Nudge(TrackOfTalk(*talk), -4, 1, kMaxTicks);
        PutTrack(moved.value(), *talk);
        benchmark::DoNotOptimize(talk->TalkTrack(TrackRow::Frame, 1));
    }
}
BENCHMARK(BM_Nudge)->Unit(benchmark::kMicrosecond);

// The hardest track to hold: every run one tick long.
void BM_MinimumHoldOfAChoppyMinute(benchmark::State& state) {
    Track choppy;
    for (int t = 0; t < kMaxTicks; ++t) {
        choppy.push_back({t % 2 ? Picture::Second : Picture::First, 1});
    }
    for (auto _ : state) {
        Track held = choppy;
        HoldAtLeast(held, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(held.data());
    }
}
BENCHMARK(BM_MinimumHoldOfAChoppyMinute)->Arg(3)->Arg(10)->Unit(benchmark::kMicrosecond);

// align's estimate, once the onsets are known (finding them is the draft's work).
void BM_AlignEstimate(benchmark::State& state) {
    const Track track = LivelyMinute();
    const std::vector<int> openings = OpeningsOf(track);
    std::vector<double> onsets;
    for (const int opening : openings) {
        onsets.push_back((opening - 4) * kTickMs);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(cues::EstimateDelay(openings, onsets));
    }
}
BENCHMARK(BM_AlignEstimate)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mumblo::bench
