#pragma once

#include <cstdint>
#include <vector>

#include "core/Talk.h"

namespace mumblo {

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

// The ticks 1 to length of a talk as its Timeline shows them, ready to edit: ticks before the first
// picture on view take the first picture of that picture's set (set 1 when none shows).
Track TrackOfTalk(const Talk& talk);

// Writes `track` (at most kMaxTicks samples) into the talk track of `talk`: the length, the frame
// and set cells of its ticks, and empty cells after it. The set row's tick 0 and everything else in
// `talk` stay as they were.
void PutTrack(const Track& track, Talk& talk);

// Runs of equal pictures (when `bySet` is false, sets are ignored and each run carries the set of
// its first tick) or of equal picture and set.
std::vector<Run> RunsOf(const Track& track, bool bySet);

// Ticks at which the mouth opens: the first picture at tick t - 1, the second at tick t.
std::vector<int> OpeningsOf(const Track& track);

}  // namespace mumblo
