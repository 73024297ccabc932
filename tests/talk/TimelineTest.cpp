/*
 * Checks how Timeline turns a talk's frame and set rows into the picture shown at each tick, how
 * it limits the stored length, and how played milliseconds map onto ticks. It also checks that
 * TrackOfTalk and PutTrack read and write the same cells. TalkOfCells builds each talk from a
 * table of (frame, set) cells. The timing cases put ticks 50 ms apart: StartMs(kMaxTicks) is
 * 59'950, so kMaxTicks is 1200.
 */
#include "talk/Timeline.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "talk/Track.h"
#include "tests/support/TrackText.h"

namespace mumblo {
namespace {

using test::PicturesOf;
using test::SetsOf;
using test::TrackOf;

// TalkOfCells turns this value into SmallValue::empty(); any other value is stored as a 16-bit
// cell, so out-of-range frames and sets such as 0, 3, 5 or 9 can be written as they are.
constexpr int kEmpty = -999;  // an empty cell in the tables below

// A talk whose ticks from 1 hold the given (frame cell, set cell), and whose length is their
// count unless given.
std::unique_ptr<Talk> TalkOfCells(const std::vector<std::pair<int, int>>& cells,
                                  std::optional<int> length = std::nullopt) {
    auto talk = std::make_unique<Talk>();
    // The length defaults to the number of cells but can be given alone. TalkOfCells({}, 32767)
    // stores a length with no cells behind it, which the length test needs.
    talk->TalkTrack.length() = static_cast<std::int16_t>(length.value_or(cells.size()));
    const auto cell = [](int value) {
        return value == kEmpty ? SmallValue::empty() : SmallValue(static_cast<std::int16_t>(value));
    };
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Cells start at tick 1. Column 0 is not a tick: onView(0) must show nothing, and the
        // Track test treats frame column 0 as the length.
        talk->TalkTrack(TrackRow::Frame, static_cast<int>(i) + 1) = cell(cells[i].first);
        talk->TalkTrack(TrackRow::Set, static_cast<int>(i) + 1) = cell(cells[i].second);
    }
    return talk;
}

// SetFrame lists the set first: cells (2, 4) show SetFrame{4, 2}. Trace of the last case: tick 1
// has an empty frame, so nothing shows. Tick 2 names set 9, outside 1 to 4, so it still shows
// nothing. Tick 3 shows set 1, frame 1.
TEST(Timeline, EachTickShowsThePictureItsCellsNameOrKeepsTheOneBefore) {
    using Shown = std::optional<SetFrame>;
    const Shown none;
    const Shown s1f1 = SetFrame{1, 1}, s1f2 = SetFrame{1, 2}, s4f2 = SetFrame{4, 2};
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> cells;
        std::vector<Shown> expected;
    };
    const Case cases[] = {
        {"frames and sets as stored", {{1, 1}, {2, 1}, {2, 4}}, {s1f1, s1f2, s4f2}},
        {"an empty frame cell keeps the picture",
         {{2, 1}, {kEmpty, 1}, {kEmpty, 3}},
         {s1f2, s1f2, s1f2}},
        {"a frame other than 1 or 2 keeps it", {{1, 1}, {0, 1}, {3, 2}}, {s1f1, s1f1, s1f1}},
        {"a set outside 1 to 4 keeps it",
         {{2, 4}, {1, 5}, {1, 0}, {1, kEmpty}},
         {s4f2, s4f2, s4f2, s4f2}},
        {"nothing until the first picture", {{kEmpty, 1}, {1, 9}, {1, 1}}, {none, none, s1f1}},
    };
    for (const Case& c : cases) {
        auto talk = TalkOfCells(c.cells);
        // Cells after the length are never shown.
        talk->TalkTrack(TrackRow::Frame, static_cast<int>(c.cells.size()) + 1) = 2;
        talk->TalkTrack(TrackRow::Set, static_cast<int>(c.cells.size()) + 1) = 2;
        const Timeline timeline(*talk);
        ASSERT_EQ(timeline.length(), static_cast<int>(c.cells.size())) << c.name;
        for (int tick = 1; tick <= timeline.length(); ++tick) {
            EXPECT_EQ(timeline.onView(tick), c.expected[static_cast<std::size_t>(tick - 1)])
                << c.name << ", tick " << tick;
        }
        EXPECT_EQ(timeline.onView(0), none) << c.name;
        EXPECT_EQ(timeline.onView(timeline.length() + 1), none) << c.name;
    }
}

// Lengths outside 0 to kMaxTicks give 0 rather than being clamped: kMaxTicks + 1, -1 and 32767 all
// read as 0.
TEST(Timeline, LengthIsTheStoredOneWithinAMinuteElseNothing) {
    const std::pair<int, int> cases[] = {
        {0, 0}, {1, 1}, {kMaxTicks, kMaxTicks}, {kMaxTicks + 1, 0}, {-1, 0}, {32767, 0}};
    for (const auto& [stored, length] : cases) {
        EXPECT_EQ(Timeline(*TalkOfCells({}, stored)).length(), length) << stored;
    }
}

// Trace at 51 ms: one whole tick has played, so 1 sample is due. Sample 2 is the one shown, and 49
// ms remain to the 100 ms boundary. The remaining time is rounded up: 49.9 ms leaves 0.1, which
// reads as 1. An exact boundary such as 50.0 gives a full 50, and negative times count as 0.
TEST(Timeline, SampleTBelongsToTheSoundFromTMinusOneToTTicks) {
    struct Case {
        double playedMs;
        int due, shown, toNextBoundary;
    };
    const Case cases[] = {
        {-5.0, 0, 1, 50},          {0.0, 0, 1, 50},
        {0.4, 0, 1, 50},           {49.9, 0, 1, 1},
        {50.0, 1, 2, 50},          {51.0, 1, 2, 49},
        {99.99, 1, 2, 1},          {100.0, 2, 3, 50},
        {59'999.0, 1199, 1200, 1}, {60'000.0, 1200, 1201, 50},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Timeline::SamplesDue(c.playedMs), c.due) << c.playedMs;
        EXPECT_EQ(Timeline::SampleShown(c.playedMs), c.shown) << c.playedMs;
        EXPECT_EQ(Timeline::MsToNextBoundary(c.playedMs), c.toNextBoundary) << c.playedMs;
    }
    EXPECT_EQ(Timeline::StartMs(1), 0);
    EXPECT_EQ(Timeline::StartMs(kMaxTicks), 59'950);
}

// Trace of the reads: tick 1 shows nothing yet and reads as '.' with set 3, the set first shown at
// tick 2. Tick 3 is frame 1, so '.'. Tick 4's empty frame keeps it. Tick 5 names set 9 and keeps
// tick 4's picture and set. Tick 6 gives set 4.
TEST(Track, ReadsWhatTheTimelineShowsAndWritesCleanCells) {
    auto state = std::make_unique<Talk>();
    auto& cells = state->TalkTrack;
    cells(TrackRow::Frame, 0) = 6;
    cells(TrackRow::Set, 0) = 77;
    // Tick 1 shows nothing yet; 3 has an empty frame and 4 a set no surface has: both keep what
    // the tick before showed.
    const SmallValue frames[] = {SmallValue::empty(), 2, 1, SmallValue::empty(), 2, 1};
    const SmallValue sets[] = {1, 3, 3, 3, 9, 4};
    for (int tick = 1; tick <= 6; ++tick) {
        cells(TrackRow::Frame, tick) = frames[tick - 1];
        cells(TrackRow::Set, tick) = sets[tick - 1];
    }
    cells(TrackRow::Frame, 7) = 2;  // left from a longer talk: never played
    const Track track = TrackOfTalk(*state);
    EXPECT_EQ(PicturesOf(track), ".o....");
    EXPECT_EQ(SetsOf(track), "333334");

    // '.' is written as frame 1 and 'o' as frame 2. The frame column 0 becomes 3, the new count,
    // while the set column 0 keeps its 77. Every tick after 3 is emptied, including the leftover
    // cell at tick 7.
    PutTrack(TrackOf(".o.", "412"), *state);
    EXPECT_EQ(cells(TrackRow::Frame, 0), 3);
    EXPECT_EQ(cells(TrackRow::Set, 0), 77);
    const SmallValue written[][2] = {{1, 4}, {2, 1}, {1, 2}};
    for (int tick = 1; tick <= 3; ++tick) {
        EXPECT_TRUE(cells(TrackRow::Frame, tick) == written[tick - 1][0] &&
                    cells(TrackRow::Set, tick) == written[tick - 1][1]);
    }
    for (int tick = 4; tick <= kMaxTicks; ++tick) {
        EXPECT_TRUE(cells(TrackRow::Frame, tick).isEmpty() && cells(TrackRow::Set, tick).isEmpty())
            << tick;
    }
}

}  // namespace
}  // namespace mumblo
