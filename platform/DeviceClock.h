#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mumblo {

// Where a sound stands as heard, worked out from the callbacks in which a device asks for its
// buffers, with the sound or with silence.
//
// A device plays its frames at a steady rate, so its position is a straight line in time: device
// frame d (counted over every buffer handed since the device opened) is heard at S + d / rate.
// Each callback gives one estimate of S: the buffer it fills, which begins `base` device frames
// in, cannot be heard before the buffer still ahead of it has played, so S ~ T + buffer / rate -
// base / rate. A callback that the system woke late gives an estimate that is too late, and one in
// a burst (a driver that takes two periods at once) one that is too early, so S is a high rank of
// the estimates of the last `kWindow` rather than their greatest: one late callback does not move
// the line for good, while a device that really plays later from some moment on (it starved for
// a moment, so everything after is late) has every later estimate agree. The two latest estimates
// move the line later at once, so a starved device is followed from its next callback; when the
// callbacks after them do not bear them out, the line comes back to the rank. A callback late by a
// whole buffer or more means the device ran dry (the program or the device stalled): the older
// estimates are dropped. The line is kept across sounds, so
// a sound that starts on a running device starts on its settled line, not on the estimate of its
// first callback alone.
//
// A sound's position is the device's position from the buffer that took its first frame, less the
// silence handed inside the sound (a callback that found less sound ready than its buffer, the
// feeder having fallen behind): the position waits while that silence plays.
//
// The position never passes the sound frames handed so far, except when the device stops calling
// back altogether (lost, suspended): after `kStallGrace` the position runs on at the device's rate.
// Once the last frame has been handed, the line runs on past the sound's end.
//
// Plain arithmetic on the times given; not thread-safe. No allocation in the callbacks' calls
// except when silence is handed inside the sound.
class DeviceClock {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kStallGrace{1000};
    // The callbacks whose estimates of the line count.
    static constexpr std::chrono::milliseconds kWindow{1000};

    // `rate`: device frames per second; `bufferFrames`: frames each callback hands the device.
    DeviceClock(int rate, int bufferFrames);

    // A new sound, started at `now`: its first frame goes into the next buffer the device asks
    // for; nothing of it handed or heard yet.
    void restart(Clock::time_point now);
    // A callback at `now` filled one buffer, `soundFrames` of them with the sound (the rest
    // silence); `finished`: the sound has nothing more to hand.
    void handed(Clock::time_point now, std::int64_t soundFrames, bool finished);
    // A callback at `now` filled one buffer with silence: no sound plays.
    void idle(Clock::time_point now);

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
        double start;  // S, in seconds after `origin_`
    };
    // Silence handed inside the sound: `frames` of it from device frame `at`.
    struct Silence {
        std::int64_t at;
        std::int64_t frames;
    };

    double seconds(Clock::duration d) const { return std::chrono::duration<double>(d).count(); }
    // One more callback: its estimate of the line, then the buffer counted.
    void deviceCalled(Clock::time_point now);
    double playedFrames(Clock::time_point now) const;

    int rate_;
    int bufferFrames_;
    Clock::time_point origin_{};  // the first callback: the line's times are counted from it
    // The device's line.
    bool anyCallback_ = false;
    Clock::time_point lastCallback_{};
    double startSeconds_ = 0;                          // S, in seconds after `origin_`
    std::int64_t deviceFrames_ = 0;                    // frames handed to the device so far
    std::array<Estimate, kMaxEstimates> estimates_{};  // a ring, oldest at `first_`
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    // The sound.
    Clock::time_point started_{};
    bool soundHanded_ = false;     // a callback took some of it since the restart
    bool finished_ = true;         // nothing more of it to hand (or none started)
    std::int64_t soundStart_ = 0;  // the device frame of its first frame
    std::int64_t total_ = 0;       // its frames handed
    std::vector<Silence> silences_;
    double said_ = 0;  // the last position given, in frames of the sound
};

}  // namespace mumblo
