#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/Result.h"
#include "cues/Track.h"

namespace mumblo::cues {

// Milliseconds as whole ticks, rounded to the nearest (halves away from zero).
int TicksOfMs(int ms);

// Moves the samples of ticks `from` to `to` (both included, from 1) by `ticks`, later when
// positive, earlier when negative, sets and pictures together. Samples moved out of the range are
// dropped. Ticks left free inside it show the first picture of the set of the nearest sample that
// remains in the range; when none remains, each keeps its own set. Refused when the range does not
// lie within the track.
Result<Track> Nudge(const Track& track, int ticks, int from, int to);

// Makes every run of equal pictures at least `ticks` long, taking runs from the start: a shorter
// run grows into the ticks its neighbours can spare (the later neighbour first, so an opening
// keeps its moment), or, when they cannot spare enough, takes the other picture and so joins them.
// A track of one run stays as it is. Sets stay where they were.
void HoldAtLeast(Track& track, int ticks);

// A new track of the given pictures. Each tick keeps the set of the same tick of `old`, or `set`
// when given; ticks beyond the end of `old` take the set of its last tick (set 1 when empty).
Track Retime(const Track& old, const std::vector<Picture>& pictures, std::optional<int> set);

}  // namespace mumblo::cues
