#include "platform/DeviceClock.h"

#include <algorithm>

namespace mumblo {

DeviceClock::DeviceClock(int rate, int bufferFrames) : rate_(rate), bufferFrames_(bufferFrames) {}

void DeviceClock::restart(Clock::time_point now) {
    started_ = now;
    lastCallback_ = now;
    anyCallback_ = false;
    finished_ = false;
    startSeconds_ = 0;
    total_ = 0;
    said_ = 0;
}

void DeviceClock::handed(Clock::time_point now, std::int64_t soundFrames, bool finished) {
    if (!finished_) {
        // Callbacks after the end hand nothing and say nothing about the start.
        const double bound =
            seconds(now - started_) + static_cast<double>(bufferFrames_ - total_) / rate_;
        startSeconds_ = anyCallback_ ? std::max(startSeconds_, bound) : bound;
    }
    anyCallback_ = true;
    lastCallback_ = now;
    total_ += soundFrames;
    finished_ = finished_ || finished;
}

double DeviceClock::playedFrames(Clock::time_point now) const {
    const double grace = seconds(kStallGrace) + static_cast<double>(bufferFrames_) / rate_;
    if (!anyCallback_) {
        return std::max(0.0, seconds(now - started_) - grace) * rate_;
    }
    const double line = std::max(0.0, seconds(now - started_) - startSeconds_) * rate_;
    if (finished_) {
        return line;
    }
    const double stalled = std::max(0.0, seconds(now - lastCallback_) - grace) * rate_;
    return std::min(line, static_cast<double>(total_) + stalled);
}

double DeviceClock::playedMs(Clock::time_point now) {
    said_ = std::max(said_, playedFrames(now));
    return said_ * 1000.0 / rate_;
}

bool DeviceClock::heardToEnd(Clock::time_point now) const {
    return finished_ && playedFrames(now) >= static_cast<double>(total_);
}

}  // namespace mumblo
