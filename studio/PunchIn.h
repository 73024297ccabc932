#pragma once

#include "studio/EditSession.h"
#include "talk/Track.h"

namespace mumblo::studio {

// The sound a punch-in plays before the selection, so that the performer comes in on time.
constexpr int kPunchInLeadMs = 1000;

// Re-recording a range of ticks: the sound plays from kPunchInLeadMs before the range (from the
// start when that is earlier), and the held keys are sampled into the ticks of the range by the
// recording screen's rule: tick t takes what is held when the sound reaches t x 50 ms, a key
// handled late counts from the sound's position when it is handled. Ticks outside the range keep
// what they show.
class PunchIn {
public:
    // `range` must lie within `track`. The held set starts as the set of the range's first tick,
    // the mouth closed.
    PunchIn(Track track, TickRange range, int setCount);

    // Where the sound starts, in ms of the talk.
    int startMs() const { return startMs_; }
    const TickRange& range() const { return range_; }

    // `playedMs`: the sound's played position (from startMs()). Each first takes the samples due.
    void advance(double playedMs);
    void holdOpen(bool open, double playedMs);
    // Set 1 to 4; a set the talk has not captured is ignored, as on the recording screen.
    void chooseSet(int set, double playedMs);

    // Every tick of the range has been taken.
    bool finished() const { return next_ > range_.to; }
    const Track& track() const { return track_; }
    // The held picture and set, for the picture view.
    Sample held() const { return {open_ ? Picture::Second : Picture::First, set_}; }

private:
    Track track_;
    TickRange range_;
    int setCount_;
    int startMs_;
    int next_;  // the next tick of the range to take
    bool open_ = false;
    int set_ = 1;
};

}  // namespace mumblo::studio
