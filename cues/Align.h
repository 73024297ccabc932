#pragma once

#include <optional>
#include <vector>

#include "cues/Track.h"

namespace mumblo::cues {

constexpr int kMaxAlignShiftTicks = 10;  // 500 ms either way

struct Delay {
    int ticks = 0;            // positive when the mouth is late
    double confidence = 0.0;  // 0 to 1
    int ms() const { return ticks * kTickMs; }
};

// How late the openings of a recorded track are against the syllable onsets of its sound: the
// shift within kMaxAlignShiftTicks that best lays the openings (ticks, from 1) on the onsets
// (milliseconds into the sound). An onset at m ms counts for the tick that starts nearest to it,
// the tick t whose (t - 1) * 50 ms is closest to m. Each opening scores 1 on an onset and 1/2 one
// tick off; among equal scores the smaller shift wins. The confidence is the share of openings and
// onsets paired within one tick at that shift, lowered when another shift two or more ticks away
// scores nearly as well. None when there are no openings or no onsets, or no shift lays any opening
// near an onset.
std::optional<Delay> EstimateDelay(const std::vector<int>& openings,
                                   const std::vector<double>& onsetsMs);

}  // namespace mumblo::cues
