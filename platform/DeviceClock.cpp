#include "platform/DeviceClock.h"

#include <algorithm>
#include <functional>

namespace mumblo {

DeviceClock::DeviceClock(int rate, int bufferFrames) : rate_(rate), bufferFrames_(bufferFrames) {
    silences_.reserve(64);  // kept across restarts: a feeder that falls behind is rare
}

void DeviceClock::restart(Clock::time_point now) {
    started_ = now;
    soundHanded_ = false;
    finished_ = false;
    soundStart_ = deviceFrames_;
    total_ = 0;
    silences_.clear();
    said_ = 0;
}

void DeviceClock::deviceCalled(Clock::time_point now) {
    if (!anyCallback_) {
        origin_ = now;
    }
    const double buffer = static_cast<double>(bufferFrames_) / rate_;
    const double estimate =
        seconds(now - origin_) + buffer - static_cast<double>(deviceFrames_) / rate_;
    if (anyCallback_ && estimate - startSeconds_ >= buffer) {
        count_ = 0;  // the device ran dry: what it played before says nothing of the line now
    }
    while (count_ > 0 && (count_ == kMaxEstimates || estimates_[first_].at < now - kWindow)) {
        first_ = (first_ + 1) % kMaxEstimates;
        --count_;
    }
    estimates_[(first_ + count_) % kMaxEstimates] = {now, estimate};
    ++count_;
    // The estimate that a tenth of the window's estimates reach or pass; the greatest of fewer
    // than ten.
    std::array<double, kMaxEstimates> starts;
    for (std::size_t i = 0; i < count_; ++i) {
        starts[i] = estimates_[(first_ + i) % kMaxEstimates].start;
    }
    const std::size_t rank = count_ / 10;
    // The two latest estimates move the line later at once (a device that starved just now, as
    // the sound starts say); the rank brings it back when the callbacks after them do not bear that
    // out.
    const double latest =
        std::max(starts[count_ - 1], count_ > 1 ? starts[count_ - 2] : starts[count_ - 1]);
    std::nth_element(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(rank),
                     starts.begin() + static_cast<std::ptrdiff_t>(count_), std::greater<>());
    startSeconds_ = std::max(starts[rank], latest);
    anyCallback_ = true;
    lastCallback_ = now;
    deviceFrames_ += bufferFrames_;
}

void DeviceClock::handed(Clock::time_point now, std::int64_t soundFrames, bool finished) {
    if (finished_) {
        // After the end the callbacks hand nothing of the sound.
        deviceCalled(now);
        return;
    }
    if (!soundHanded_) {
        soundHanded_ = true;
        soundStart_ = deviceFrames_;
    }
    if (soundFrames < bufferFrames_ && !finished) {
        silences_.push_back({deviceFrames_ + soundFrames, bufferFrames_ - soundFrames});
    }
    total_ += soundFrames;
    finished_ = finished;
    deviceCalled(now);
}

void DeviceClock::idle(Clock::time_point now) {
    deviceCalled(now);
}

double DeviceClock::playedFrames(Clock::time_point now) const {
    const double grace = seconds(kStallGrace) + static_cast<double>(bufferFrames_) / rate_;
    if (!soundHanded_) {
        return std::max(0.0, seconds(now - started_) - grace) * rate_;
    }
    const double device = std::max(0.0, seconds(now - origin_) - startSeconds_) * rate_ -
                          static_cast<double>(soundStart_);
    double line = std::max(0.0, device);
    for (const Silence& s : silences_) {
        line -= std::clamp(device - static_cast<double>(s.at - soundStart_), 0.0,
                           static_cast<double>(s.frames));
    }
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
    return finished_ && soundHanded_ && playedFrames(now) >= static_cast<double>(total_);
}

}  // namespace mumblo
