/*
 * Re-records the ticks of a range into a copy of the track. next_ walks through the range, and
 * each call first writes the held sample into every tick the sound has reached, then changes what
 * is held.
 */
#include "studio/PunchIn.h"

#include <algorithm>

#include "talk/Timeline.h"

namespace mumblo::studio {

PunchIn::PunchIn(Track track, TickRange range, int setCount)
    : track_(std::move(track)),
      range_(range),
      setCount_(std::max(1, setCount)),
      startMs_(std::max(0, Timeline::StartMs(range.from) - kPunchInLeadMs)),
      next_(range.from),
      set_(track_[static_cast<std::size_t>(range.from - 1)].set) {}

void PunchIn::advance(double playedMs) {
    // `due` is capped at the range's end. During the lead-in it is below `next_`, so nothing is
    // written.
    const int due = std::min(Timeline::SamplesDue(startMs_ + playedMs), range_.to);
    for (; next_ <= due; ++next_) {
        track_[static_cast<std::size_t>(next_ - 1)] = held();
    }
}

void PunchIn::holdOpen(bool open, double playedMs) {
    advance(playedMs);
    open_ = open;
}

void PunchIn::chooseSet(int set, double playedMs) {
    advance(playedMs);
    if (set >= 1 && set <= setCount_) {
        set_ = set;
    }
}

}  // namespace mumblo::studio
