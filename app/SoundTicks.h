#pragma once

#include <algorithm>
#include <cmath>

namespace mumblo {

// The one timing rule between a talk track and its sound, for recording and playback alike:
// sample t (counted from 1) belongs to the sound from (t - 1) x 50 to t x 50 ms. Positions are
// milliseconds of the sound as heard, from its beginning.
namespace sound_ticks {

constexpr double kTickMs = 50.0;

// The samples the sampler has taken by `playedMs`: sample t is taken when the sound reaches
// t x 50 ms, so none before 50 ms.
inline int SamplesDue(double playedMs) {
    return playedMs <= 0.0 ? 0 : static_cast<int>(std::floor(playedMs / kTickMs));
}

// The sample playback shows at `playedMs`: the one whose 50 ms the sound is in.
inline int SampleShown(double playedMs) {
    return SamplesDue(playedMs) + 1;
}

// Whole milliseconds, at least 1, from `playedMs` to the next 50 ms boundary of the sound: when
// the next sample falls due. Rounded up, so that a tick never comes before its boundary.
inline int MsToNextBoundary(double playedMs) {
    const double next = (SamplesDue(playedMs) + 1) * kTickMs;
    return std::max(1, static_cast<int>(std::ceil(next - std::max(0.0, playedMs))));
}

}  // namespace sound_ticks
}  // namespace mumblo
