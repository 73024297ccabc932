#pragma once

#include <cstdint>
#include <vector>

#include "core/AppState.h"

namespace mumblo::cues {

constexpr int kTickMs = 50;  // one sample of the talk track

// Which picture of a set a tick shows. The first picture is the closed mouth, the second the open.
enum class Picture : std::uint8_t { First = 1, Second = 2 };

struct Sample {
    Picture picture = Picture::First;
    int set = 1;  // 1 to 4
    bool operator==(const Sample&) const = default;
};

// A talk track as playback shows it: element t - 1 is tick t, shown while the sound plays from
// (t - 1) * 50 ms to t * 50 ms. At most kMaxTicks elements.
using Track = std::vector<Sample>;

// A run of equal samples: ticks `from` to `to`, both included, counted from 1.
struct Run {
    int from = 1;
    int to = 1;
    Sample sample;
    int length() const { return to - from + 1; }
    bool operator==(const Run&) const = default;
};

// The ticks 1 to length of a talk as the window plays them. A tick that shows no picture (a frame
// cell other than 1 or 2, a set outside 1 to 4) keeps what the tick before it showed; ticks before
// the first shown picture take the first picture of that picture's set (set 1 when none shows).
Track TrackOfTalk(const AppState& state);

// Writes `track` into the talk track of `state`: the length, the frame and set cells of its ticks,
// and empty cells after it. Kind 2 at tick 0 and everything else in `state` stay as they were.
void PutTrack(const Track& track, AppState& state);

// Runs of equal pictures (when `bySet` is false, sets are ignored and each run carries the set of
// its first tick) or of equal picture and set.
std::vector<Run> RunsOf(const Track& track, bool bySet);

// Ticks at which the mouth opens: the first picture at tick t - 1, the second at tick t.
std::vector<int> OpeningsOf(const Track& track);

}  // namespace mumblo::cues
