#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/Talk.h"

namespace mumblo {

// The colour (0xRRGGBB) that shows before a talk's first picture: the playing window's background.
constexpr std::uint32_t kPlaybackBackground = 0xFFFF00;

// One picture of the picture store: frame 1 or 2 of set 1 to 4.
struct SetFrame {
    int set = 1;
    int frame = 1;
    bool operator==(const SetFrame&) const = default;
};

// What a talk shows, and when: the one rule that playback, export, cues and editing all follow.
//
// Time: sample t (counted from 1) belongs to the sound from (t - 1) x kTickMs to t x kTickMs
// milliseconds. Positions are milliseconds of the sound as heard, from its beginning.
//
// Pictures: the talk's length is its length cell when that holds 0 to 1200, else 0. Tick t (1 to
// the length) shows the picture its two cells name: frame cell 1 or 2, set cell 1 to 4. A tick
// whose cells name no picture (an empty cell, any other number) keeps the picture of the tick
// before it; before the first picture named, nothing is on view (the background shows).
class Timeline {
public:
    // Reads the talk's track once; the timeline does not follow later changes of the talk.
    explicit Timeline(const Talk& talk);

    // The talk's length in ticks, 0 to 1200.
    int length() const { return length_; }
    // The picture on view at tick `tick` (1 to length()); nothing before the first picture named,
    // or for a tick outside the talk.
    std::optional<SetFrame> onView(int tick) const;

    // The samples the sampler has taken by `playedMs`: sample t is taken when the sound reaches
    // t x kTickMs, so none before the first boundary.
    static int SamplesDue(double playedMs);
    // The sample shown at `playedMs`: the one whose stretch of sound is playing.
    static int SampleShown(double playedMs) { return SamplesDue(playedMs) + 1; }
    // Whole milliseconds, at least 1, from `playedMs` to the next tick boundary of the sound: when
    // the next sample falls due. Rounded up, so that a tick never comes before its boundary.
    static int MsToNextBoundary(double playedMs);
    // The ticks that cover a sound of `frames` frames at `rate` frames per second, up to the one
    // whose stretch holds its last frame: ceil(length / kTickMs), counted exactly; at least 1.
    // `rate` must be positive.
    static std::int64_t TicksCovering(std::int64_t frames, int rate);
    // Where sample `tick` begins in the sound, in milliseconds: (tick - 1) x kTickMs.
    static constexpr int StartMs(int tick) { return (tick - 1) * kTickMs; }

private:
    int length_ = 0;
    // Per tick, from 0: 0 for nothing on view, else 2 x (set - 1) + frame.
    std::array<std::uint8_t, kMaxTicks> onView_{};
};

}  // namespace mumblo
