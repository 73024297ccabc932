#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mumblo {

// Where a sound stands as heard, worked out from what an audio callback hands the device.
//
// A device plays its frames at a steady rate, so the device's position is a straight line in
// time: the first frame it was handed after the restart is heard at a start moment S, device frame
// d at S + d / rate. Each callback gives one estimate of S: the buffer it fills, which begins
// `base` device frames in, cannot be heard before the buffer still ahead of it has played, so
// S ~ T + buffer / rate - base / rate (S ~ T - base / rate on a device just opened, which has
// nothing ahead). A callback that the system woke late gives an estimate that
// is too late, and one in a burst (a driver that takes two periods at once) one that is too early,
// so S is a high rank of the estimates of the last `kWindow` rather than their greatest: one late
// callback does not move the line for good, while a device that really plays later from some moment
// on (it starved for a moment, so everything after is late) has every later estimate agree, and the
// line follows within a tenth of the window. A callback late by a whole buffer or more means the
// device ran dry (the program or the device stalled): the line moves at once.
//
// The sound's position is the device's position less the silence handed inside the sound (a
// callback that found less sound ready than its buffer, the feeder having fallen behind): the
// position waits while that silence plays.
//
// The position never passes the sound frames handed so far, except when the device stops calling
// back altogether (lost, suspended): after `kStallGrace` the position runs on at the device's rate.
// Once the last frame has been handed, the line runs on past the sound's end.
//
// Plain arithmetic on the times given; not thread-safe. No allocation in `handed` except when
// silence is handed inside the sound.
class DeviceClock {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kStallGrace{1000};
    // The callbacks whose estimates of the start count.
    static constexpr std::chrono::milliseconds kWindow{1000};

    // What the device had to play when a callback came: its last buffer (it plays steadily), or
    // nothing (it was just opened, so the buffer handed is heard at once).
    enum class Queue { OneBuffer, Empty };

    // `rate`: device frames per second; `bufferFrames`: frames each callback hands the device.
    DeviceClock(int rate, int bufferFrames);

    // A new sound, started at `now`: nothing of it handed or heard yet.
    void restart(Clock::time_point now);
    // A callback at `now` filled one buffer, `soundFrames` of them with the sound (the rest
    // silence); `finished`: the sound has nothing more to hand.
    void handed(Clock::time_point now, std::int64_t soundFrames, bool finished,
                Queue queue = Queue::OneBuffer);

    // Milliseconds of the sound heard by `now`: 0 until its first frame is heard. Never less than
    // it said before (since the restart): when the line moves later, the position holds still
    // until it catches up.
    double playedMs(Clock::time_point now);
    // The last frame of the sound has been heard by `now`.
    bool heardToEnd(Clock::time_point now) const;

private:
    // Room for a window of callbacks of 128 frames at 48 kHz and more.
    static constexpr std::size_t kMaxEstimates = 512;
    struct Estimate {
        Clock::time_point at;
        double start;  // S, in seconds after `started_`
    };
    // Silence handed inside the sound: `frames` of it from device frame `at`.
    struct Silence {
        std::int64_t at;
        std::int64_t frames;
    };

    double seconds(Clock::duration d) const { return std::chrono::duration<double>(d).count(); }
    void estimateStart(Clock::time_point now, Queue queue);
    double playedFrames(Clock::time_point now) const;

    int rate_;
    int bufferFrames_;
    Clock::time_point started_{};
    Clock::time_point lastCallback_{};
    bool anyCallback_ = false;
    bool finished_ = false;
    double startSeconds_ = 0;        // S, in seconds after `started_`
    std::int64_t deviceFrames_ = 0;  // frames handed to the device since the restart
    std::int64_t total_ = 0;         // frames of the sound among them
    std::vector<Silence> silences_;
    std::array<Estimate, kMaxEstimates> estimates_{};  // a ring, oldest at `first_`
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    double said_ = 0;  // the last position given, in frames of the sound
};

}  // namespace mumblo
