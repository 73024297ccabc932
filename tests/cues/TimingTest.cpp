/*
 * Checks the cue timing helpers on small tracks written as text, where 'o' marks Picture::Second,
 * '.' marks the first picture and each digit is a tick's set. TrackOfTalk and PutTrack move a
 * track between a Track and the talk cells of AppState. Nudge shifts ticks within a range,
 * TicksOfMs turns milliseconds into ticks, HoldAtLeast lengthens or drops short runs, and Retime
 * gives a track a new picture list.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "cues/Timing.h"
#include "tests/support/TrackText.h"

namespace mumblo::cues {
namespace {

using test::PicturesOf;
using test::SetsOf;
using test::TrackOf;

TEST(Track, ReadsWhatPlaybackShowsAndWritesCleanCells) {
    auto state = std::make_unique<AppState>();
    auto& cells = state->TalkTrack;
    // Column 0 is a header rather than a tick: after PutTrack of three ticks its frame cell reads
    // 3, and its set cell must come through untouched.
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
    // The track comes out six ticks long, matching the 6 in column 0, so the frame at tick 7 is
    // not read; frame 2 reads as 'o' and frame 1 as '.'.
    const Track track = TrackOfTalk(*state);
    EXPECT_EQ(PicturesOf(track), ".o....");
    EXPECT_EQ(SetsOf(track), "333334");

    // Writing stores frame 1 for '.' and 2 for 'o' beside each tick's set, and puts the length 3
    // in column 0.
    PutTrack(TrackOf(".o.", "412"), *state);
    EXPECT_EQ(cells(TrackRow::Frame, 0), 3);
    EXPECT_EQ(cells(TrackRow::Set, 0), 77);
    const SmallValue written[][2] = {{1, 4}, {2, 1}, {1, 2}};
    for (int tick = 1; tick <= 3; ++tick) {
        EXPECT_TRUE(cells(TrackRow::Frame, tick) == written[tick - 1][0] &&
                    cells(TrackRow::Set, tick) == written[tick - 1][1]);
    }
    // Every tick after the track, up to kMaxTicks, is emptied, including the leftover frame at
    // tick 7.
    for (int tick = 4; tick <= kMaxTicks; ++tick) {
        EXPECT_TRUE(cells(TrackRow::Frame, tick).isEmpty() && cells(TrackRow::Set, tick).isEmpty())
            << tick;
    }
}

TEST(Nudge, MovesSamplesAndFillsFreedTicksWithTheNearestSet) {
    // Traced for "later within a range": ticks 3 to 5 move to 4 to 6, tick 6's sample falls out of
    // the range, and the freed tick 3 takes '.' and set 3 from the nearest moved tick, giving
    // 12334134.
    const Track track = TrackOf("..oo..o.", "12341234");
    struct Case {
        const char* what;
        int ticks, from, to;
        std::string pictures, sets;
    };
    // Samples pushed past the range are lost; when none lands inside it, the pictures there turn
    // to '.' while the sets keep their old digits.
    const Case cases[] = {
        {"later", 2, 1, 8, "....oo..", "11123412"},
        {"earlier", -2, 1, 8, "oo..o...", "34123444"},
        {"not at all", 0, 1, 8, "..oo..o.", "12341234"},
        {"later within a range", 1, 3, 6, "...oo.o.", "12334134"},
        {"earlier within a range", -1, 2, 5, ".oo...o.", "13411234"},
        {"the range at the end", 3, 6, 8, "..oo....", "12341234"},
        {"everything out of the range", -10, 3, 6, "......o.", "12341234"},
        {"everything out of the talk", 9, 1, 8, "........", "12341234"},
    };
    for (const Case& c : cases) {
        Result<Track> moved = Nudge(track, c.ticks, c.from, c.to);
        ASSERT_TRUE(moved.ok()) << c.what;
        EXPECT_EQ(PicturesOf(moved.value()), c.pictures) << c.what;
        EXPECT_EQ(SetsOf(moved.value()), c.sets) << c.what;
    }
    // A range must lie within ticks 1 to the track length, 8 here, and run forwards; an empty
    // track fails even for 1..0.
    for (const auto& [from, to] : {std::pair{0, 3}, {5, 9}, {6, 5}}) {
        EXPECT_FALSE(Nudge(track, 1, from, to).ok()) << from << ".." << to;
    }
    EXPECT_FALSE(Nudge(Track{}, 1, 1, 0).ok());
}

TEST(Nudge, MillisecondsRoundToTheNearestTick) {
    // Ticks are 50 ms and halves round away from zero: 25 ms is 0.5 tick and becomes 1, and -75 ms
    // is -1.5 and becomes -2.
    const std::pair<int, int> cases[] = {{0, 0},   {24, 0},   {25, 1},   {149, 3},   {150, 3},
                                         {-24, 0}, {-25, -1}, {-75, -2}, {-500, -10}};
    for (const auto& [ms, ticks] : cases) {
        EXPECT_EQ(TicksOfMs(ms), ticks) << ms;
    }
}

TEST(MinimumHold, NoRunIsShorterThanTheHold) {
    struct Case {
        std::string track;
        int hold;
        std::string expected;
    };
    // A short run grows into its neighbours or vanishes: "..o.." loses its 'o', and "....o...."
    // grows to three ticks; a track shorter than the hold stays as it is.
    const Case cases[] = {
        {".o..oo...", 2, "oo..oo..."},
        {"..o..", 2, "....."},
        {"..oo.oo..", 2, "..ooooo.."},
        {"..oo.oo..", 1, "..oo.oo.."},
        {"..oo.oo..", 0, "..oo.oo.."},
        {"o", 3, "o"},
        {"", 3, ""},
        {"...oo...o...", 3, "......ooo..."},
        {"....o....", 3, "...ooo..."},
        {"oo.......", 3, "ooo......"},
    };
    for (const Case& c : cases) {
        Track track = TrackOf(c.track);
        HoldAtLeast(track, c.hold);
        EXPECT_EQ(PicturesOf(track), c.expected) << c.track << " held " << c.hold;
    }

    // Only the pictures change; the sets keep their digits.
    Track sets = TrackOf(".o.", "123");
    HoldAtLeast(sets, 2);
    EXPECT_EQ(SetsOf(sets), "123");

    // The fixed seed gives the same tracks on every run, with about a third of the ticks
    // Picture::Second.
    std::mt19937 random(7);
    for (int hold = 2; hold <= 5; ++hold) {
        Track track;
        for (int tick = 0; tick < kMaxTicks; ++tick) {
            track.push_back({random() % 3 == 0 ? Picture::Second : Picture::First, 1});
        }
        HoldAtLeast(track, hold);
        for (const cues::Run& run : RunsOf(track, false)) {
            EXPECT_GE(run.length(), hold) << "ticks " << run.from << " to " << run.to;
        }
    }
}

TEST(Retime, SetsStayWithTheirTicksOrTakeTheOneGiven) {
    // Pictures come from this list of four and sets from the old track tick by tick. Past its end
    // the last set repeats, an empty track gives 1, a longer one is cut, and a given set replaces
    // all.
    const std::vector<Picture> pictures(4, Picture::Second);
    EXPECT_EQ(SetsOf(Retime(TrackOf("..", "23"), pictures, std::nullopt)), "2333");
    EXPECT_EQ(SetsOf(Retime(TrackOf(".....", "23412"), pictures, std::nullopt)), "2341");
    EXPECT_EQ(SetsOf(Retime(Track{}, pictures, std::nullopt)), "1111");
    EXPECT_EQ(SetsOf(Retime(TrackOf("..", "23"), pictures, 4)), "4444");
    EXPECT_EQ(PicturesOf(Retime(TrackOf("..", "23"), pictures, std::nullopt)), "oooo");
}

}  // namespace
}  // namespace mumblo::cues
