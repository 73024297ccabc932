#include "platform/DeviceClock.h"

#include <algorithm>

namespace mumblo {

DeviceClock::DeviceClock(int rate, int bufferFrames) : rate_(rate), bufferFrames_(bufferFrames) {}

void DeviceClock::restart(Clock::time_point now) {
    lastCallback_ = now;
    playing_ = {};
    waiting_ = {};
    total_ = 0;
    endHeard_.reset();
}

void DeviceClock::handed(Clock::time_point now, std::int64_t soundFrames, bool finished) {
    playing_ = waiting_;
    waiting_ = {total_, soundFrames};
    total_ += soundFrames;
    lastCallback_ = now;
    if (finished && !endHeard_) {
        // This buffer comes out after the one playing now, and ends `soundFrames` into it.
        endHeard_ = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                              static_cast<double>(bufferFrames_ + soundFrames) / rate_));
    }
}

double DeviceClock::framesPerTick(Clock::duration elapsed) const {
    return std::chrono::duration<double>(elapsed).count() * rate_;
}

double DeviceClock::playedMs(Clock::time_point now) const {
    if (endHeard_ && now >= *endHeard_) {
        return (static_cast<double>(total_) + framesPerTick(now - *endHeard_)) * 1000.0 / rate_;
    }
    const double since = std::max(0.0, framesPerTick(now - lastCallback_));
    double frames =
        static_cast<double>(playing_.base) + std::min(static_cast<double>(playing_.got), since);
    const double stalledAfter = bufferFrames_ + framesPerTick(kStallGrace);
    if (since > stalledAfter) {
        frames = static_cast<double>(playing_.base + playing_.got) + (since - stalledAfter);
    }
    return frames * 1000.0 / rate_;
}

bool DeviceClock::heardToEnd(Clock::time_point now) const {
    return endHeard_ && now >= *endHeard_;
}

}  // namespace mumblo
