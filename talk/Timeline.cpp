#include "talk/Timeline.h"

#include <algorithm>
#include <cmath>

namespace mumblo {

Timeline::Timeline(const Talk& talk) {
    const SmallValue length = talk.TalkTrack.length();
    length_ = length.toInt() >= 0 && length.toInt() <= kMaxTicks ? length.toInt() : 0;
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

int Timeline::MsToNextBoundary(double playedMs) {
    const double next = (SamplesDue(playedMs) + 1) * static_cast<double>(kTickMs);
    return std::max(1, static_cast<int>(std::ceil(next - std::max(0.0, playedMs))));
}

}  // namespace mumblo
