#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace mumblo {

// Where a sound stands as heard, worked out from what an audio callback hands the device.
//
// A device plays at its own steady rate, so the sound's position is a straight line in time: the
// first frame is heard at a start moment S, frame f at S + f / rate. The callbacks bound S from
// below: the frames handed at a callback at time T, after `base` frames of the sound, cannot be
// heard before the buffer still ahead of them has played, so S >= T + buffer / rate - base / rate.
// The latest such bound is taken as S. A callback that comes later than the line foretells (the
// device starved, the feeder fell behind and handed silence, or the device stalled) moves the line
// later for good, which is what was heard; callbacks that come early or in bursts (a driver that
// buffers two periods at a time) leave it where it is, so the line does not jitter with them.
//
// The position never passes the frames handed so far, except when the device stops calling back
// altogether (lost, suspended): after `kStallGrace` the position runs on at the device's rate. Once
// the last frame has been handed, the line runs on past the sound's end.
//
// Plain arithmetic on the times given; not thread-safe.
class DeviceClock {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kStallGrace{1000};

    // `rate`: device frames per second; `bufferFrames`: frames the device asks for at a time.
    DeviceClock(int rate, int bufferFrames);

    // A new sound, started at `now`: nothing of it handed or heard yet.
    void restart(Clock::time_point now);
    // A callback at `now` handed `soundFrames` frames of the sound (the rest of the buffer
    // silence); `finished`: the sound has nothing more to hand.
    void handed(Clock::time_point now, std::int64_t soundFrames, bool finished);

    // Milliseconds of the sound heard by `now`: 0 until its first frame is heard. Never less than
    // it said before (since the restart): when a starved device moves the line later, the position
    // holds still until the line catches up.
    double playedMs(Clock::time_point now);
    // The last frame of the sound has been heard by `now`.
    bool heardToEnd(Clock::time_point now) const;

private:
    double seconds(Clock::duration d) const { return std::chrono::duration<double>(d).count(); }
    double playedFrames(Clock::time_point now) const;

    int rate_;
    int bufferFrames_;
    Clock::time_point started_{};
    Clock::time_point lastCallback_{};
    bool anyCallback_ = false;
    bool finished_ = false;
    double startSeconds_ = 0;  // S, in seconds after `started_`
    std::int64_t total_ = 0;   // frames handed
    double said_ = 0;          // the last position given, in frames
};

}  // namespace mumblo
