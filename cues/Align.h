#pragma once

#include <optional>
#include <vector>

#include "talk/Track.h"

namespace mumblo::cues {

constexpr int kMaxAlignShiftTicks = 10;  // 500 ms either way

struct Delay {
    int ticks = 0;            // positive when the mouth is late
    double confidence = 0.0;  // 0 to 1
    int ms() const { return ticks * kTickMs; }
};

// How late the openings of a recorded track are against the syllable onsets of its sound
// (milliseconds into the sound): the delay, within kMaxAlignShiftTicks, by which the openings
// (ticks, from 1) lie after the onsets. An onset at m ms counts for the tick that starts nearest
// to it, the tick t whose (t - 1) * 50 ms is closest to m. Each shift of the openings scores 1 for
// an opening on an onset and 1/2 for one a tick off; the best (the smaller of equals) gives the
// lay, and the mean shift of the openings within a tick of an onset there, rounded up, the delay:
// the sampler shows a key from the start of the tick in which it was pressed, half a tick early
// on average. The confidence is the share of openings and onsets paired within one tick at the
// best shift, lowered when another shift two or more ticks away scores nearly as well. None when
// there are no openings or no onsets, or no shift lays any opening near an onset.
std::optional<Delay> EstimateDelay(const std::vector<int>& openings,
                                   const std::vector<double>& onsetsMs);

}  // namespace mumblo::cues
