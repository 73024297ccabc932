#pragma once

#include <optional>
#include <vector>

#include "core/Result.h"
#include "talk/Track.h"

namespace mumblo {

// Edits of a talk track as plain functions: each takes a track and gives the edited one (or edits
// it in place), and shows nothing. Ticks count from 1; a range `from` to `to` includes both ends.
// An edit that needs a range refuses one that does not lie within the track, with a message saying
// so; the track is then unchanged.

// Milliseconds as whole ticks, rounded to the nearest (halves away from zero); beyond the int range
// the nearest whole tick count that fits.
int TicksOfMs(int ms);

// Shows `picture` (closed or open) at every tick of the range, sets unchanged.
Result<Track> SetPicture(const Track& track, int from, int to, Picture picture);

// Shows set `set` (1 to 4) at every tick of the range, pictures unchanged.
Result<Track> SetSet(const Track& track, int from, int to, int set);

// Moves the samples of the range by `ticks`, later when positive, earlier when negative, sets and
// pictures together. Samples moved out of the range are dropped. Ticks left free inside it show
// the first picture of the set of the nearest sample that remains in the range; when none remains,
// each keeps its own set.
Result<Track> Nudge(const Track& track, int ticks, int from, int to);

// Makes every run of equal pictures at least `ticks` long, taking runs from the start: a shorter
// run grows into the ticks its neighbours can spare (the later neighbour first, so an opening
// keeps its moment), or, when they cannot spare enough, takes the other picture and so joins them.
// A track of one run stays as it is. Sets stay where they were.
void HoldAtLeast(Track& track, int ticks);

// A new track of the given pictures (read from cues). Each tick keeps the set of the same tick of
// `old`, or `set` when given; ticks beyond the end of `old` take the set of its last tick (set 1
// when empty).
Track Retime(const Track& old, const std::vector<Picture>& pictures, std::optional<int> set);

// How a drafted track chooses its sets.
enum class SetOrder {
    One,    // every tick on set 1
    Cycle,  // the next set at each new phrase, round the `setCount` sets captured
};

// A track of a drafted mouth: tick t (from 1) shows the second picture where open[t - 1], else the
// first; the set moves on at each of `phraseStartTicks` (ascending) when `order` cycles. As long as
// `open`, at most kMaxTicks ticks.
Track DraftedTrack(const std::vector<bool>& open, const std::vector<int>& phraseStartTicks,
                   SetOrder order, int setCount);

}  // namespace mumblo
