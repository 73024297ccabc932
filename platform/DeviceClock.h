#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace mumblo {

// Where a sound stands as heard, worked out from what an audio callback hands the device.
//
// The device plays one buffer while the callback fills the next, so the frames handed at one
// callback come out from the next callback on: at a time between callbacks k and k + 1 the device
// plays the buffer of callback k - 1, at its own rate from the moment of callback k. A buffer that
// held fewer frames of the sound than it has room for (the feeder fell behind, or the sound
// ended) played silence for the rest, so the position holds still there. A device that stops
// calling back altogether (lost, suspended) would freeze the position: after `kStallGrace` past
// the buffer due, the position runs on at the device's rate instead. Once the last frame has been
// heard, the position runs on at the same rate as well.
//
// Plain arithmetic on the times given; not thread-safe.
class DeviceClock {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kStallGrace{1000};

    // `rate`: device frames per second; `bufferFrames`: frames the device asks for at a time.
    DeviceClock(int rate, int bufferFrames);

    // A new sound, started at `now`: nothing of it handed or heard yet. Until the first callback
    // the position stays at 0 (and runs on after the stall grace, should none come).
    void restart(Clock::time_point now);
    // A callback at `now` handed `soundFrames` frames of the sound (the rest of the buffer
    // silence); `finished`: the sound has nothing more to hand.
    void handed(Clock::time_point now, std::int64_t soundFrames, bool finished);

    // Milliseconds of the sound heard by `now`: 0 before its first frame comes out.
    double playedMs(Clock::time_point now) const;
    // The last frame of the sound has been heard by `now`.
    bool heardToEnd(Clock::time_point now) const;
    // Frames handed so far.
    std::int64_t handedFrames() const { return total_; }

private:
    struct Buffer {
        std::int64_t base = 0;  // frames of the sound handed before it
        std::int64_t got = 0;   // frames of the sound in it
    };
    double framesPerTick(Clock::duration elapsed) const;

    int rate_;
    int bufferFrames_;
    Clock::time_point lastCallback_{};
    Buffer playing_;  // handed at the callback before the last: playing since the last
    Buffer waiting_;  // handed at the last callback
    std::int64_t total_ = 0;
    std::optional<Clock::time_point> endHeard_;
};

}  // namespace mumblo
