#pragma once

#include <algorithm>
#include <functional>

#include "tests/support/FakeTicker.h"
#include "tests/support/RecordingSoundPlayer.h"

namespace mumblo::test {

// Plays the part of the sound and of the event loop for a handler timed by a sound's position:
// moves the sound along and delivers each tick when the time it was ordered for comes. Times are
// milliseconds since the sound was started; positions equal them unless told otherwise.
class SoundDriver {
public:
    SoundDriver(RecordingSoundPlayer& sound, FakeTicker& ticker, std::function<void()> tick)
        : sound_(sound), ticker_(ticker), tick_(std::move(tick)) {}

    // The sound stands at `ms`; call after the handler started it.
    void startAt(double ms) {
        moveTo(ms);
        arm();
    }
    // Delivers every tick due until the sound reaches `ms`, then leaves it there.
    void runTo(double ms) {
        while (ticker_.active && due_ <= ms) {
            moveTo(due_);
            fire();
        }
        moveTo(ms);
    }
    // The window's thread is held up until `ms`: the ticks due meanwhile come as one, late.
    void stallTo(double ms) {
        moveTo(ms);
        if (ticker_.active && due_ <= ms) {
            fire();
        }
    }
    // The sound's first frame is heard only at `ms`: until then its position stays 0.
    void heardFrom(double ms) { heardFrom_ = ms; }
    double now() const { return now_; }

private:
    void moveTo(double ms) {
        now_ = ms;
        sound_.played = std::max(0.0, ms - heardFrom_);
    }
    void fire() {
        tick_();
        arm();
    }
    void arm() { due_ = now_ + ticker_.ms; }

    RecordingSoundPlayer& sound_;
    FakeTicker& ticker_;
    std::function<void()> tick_;
    double now_ = 0;
    double due_ = 0;
    double heardFrom_ = 0;
};

}  // namespace mumblo::test
