/*
 * Turns a talk's track into one byte per tick and maps positions in the sound to samples and tick
 * boundaries. Only the constructor and onView share state.
 */
#include "talk/Timeline.h"

#include <algorithm>
#include <cmath>

namespace mumblo {

Timeline::Timeline(const Talk& talk) {
    const SmallValue length = talk.TalkTrack.length();
    length_ = length.toInt() >= 0 && length.toInt() <= kMaxTicks ? length.toInt() : 0;
    // A carried-forward code: a tick naming no picture repeats the last one. For example, set 3
    // frame 2 gives 2 x 2 + 2 = 6, which onView turns back into (5 / 2 + 1, 5 % 2 + 1) = (3, 2).
    std::uint8_t current = 0;
    for (int tick = 1; tick <= length_; ++tick) {
        const SmallValue frame = talk.TalkTrack(TrackRow::Frame, tick);
        const int set = talk.TalkTrack(TrackRow::Set, tick).toInt();
        if ((frame == 1 || frame == 2) && set >= 1 && set <= kSetCount) {
            current = static_cast<std::uint8_t>(kFrameCount * (set - 1) + frame.toInt());
        }
        onView_[static_cast<std::size_t>(tick - 1)] = current;
    }
}

std::optional<SetFrame> Timeline::onView(int tick) const {
    if (tick < 1 || tick > length_) {
        return std::nullopt;
    }
    const int picture = onView_[static_cast<std::size_t>(tick - 1)];
    if (picture == 0) {
        return std::nullopt;
    }
    return SetFrame{(picture - 1) / kFrameCount + 1, (picture - 1) % kFrameCount + 1};
}

int Timeline::SamplesDue(double playedMs) {
    return playedMs <= 0.0 ? 0 : static_cast<int>(std::floor(playedMs / kTickMs));
}

std::int64_t Timeline::TicksCovering(std::int64_t frames, int rate) {
    // frames / rate seconds make frames x (1000 / kTickMs) / rate ticks; in integers, so that a
    // length of whole ticks does not round up into the next one.
    constexpr std::int64_t kTicksPerSecond = 1000 / kTickMs;
    // With 50 ms ticks, 44100 frames at 44100 per second give exactly 20 ticks and 44101 frames
    // give 21. Zero frames still give 1.
    const std::int64_t ticks =
        (std::max<std::int64_t>(frames, 0) * kTicksPerSecond + rate - 1) / rate;
    return std::max<std::int64_t>(ticks, 1);
}

int Timeline::MsToNextBoundary(double playedMs) {
    const double next = (SamplesDue(playedMs) + 1) * static_cast<double>(kTickMs);
    // For example, 120 ms gives boundary 150 and so 30 ms, exactly 100 ms gives 50, and a negative
    // position counts from 0.
    return std::max(1, static_cast<int>(std::ceil(next - std::max(0.0, playedMs))));
}

}  // namespace mumblo
