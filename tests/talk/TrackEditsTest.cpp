/*
 * Checks the track edits: range edits of picture or set, Nudge, the rounding of milliseconds to
 * ticks, HoldAtLeast, Retime and DraftedTrack. Each test builds a Track from text, where '.' is
 * Picture::First, 'o' is Picture::Second and digits give sets, and reads the result back the same
 * way. Edits that are refused return a Result that is not ok.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <random>

#include "talk/TrackEdits.h"
#include "tests/support/TrackText.h"

namespace mumblo {
namespace {

using test::PicturesOf;
using test::SetsOf;
using test::TrackOf;

// Ranges are 1-based and include both ends: 1 to 8 covers the whole eight-tick track. A start of
// 0, an end of 9, a start after the end, and sets other than 1 to 4 are all refused. Trace of
// "closed": ticks 3 to 7 become '.', and ticks 1, 2 and 8 already were.
TEST(RangeEdits, CloseOpenOrSwitchSetOverARange) {
    const Track track = TrackOf("..oo..o.", "12341234");
    struct Case {
        const char* what;
        std::function<Result<Track>(const Track&)> edit;
        std::string pictures, sets;  // empty: refused
    };
    const Case cases[] = {
        {"closed", [](const Track& t) { return SetPicture(t, 3, 7, Picture::First); }, "........",
         "12341234"},
        {"open", [](const Track& t) { return SetPicture(t, 1, 2, Picture::Second); }, "oooo..o.",
         "12341234"},
        {"one tick", [](const Track& t) { return SetPicture(t, 8, 8, Picture::Second); },
         "..oo..oo", "12341234"},
        {"to a set", [](const Track& t) { return SetSet(t, 2, 5, 4); }, "..oo..o.", "14444234"},
        {"no set 5", [](const Track& t) { return SetSet(t, 2, 5, 5); }, "", ""},
        {"no set 0", [](const Track& t) { return SetSet(t, 2, 5, 0); }, "", ""},
        {"before the start", [](const Track& t) { return SetPicture(t, 0, 3, Picture::First); }, "",
         ""},
        {"beyond the end", [](const Track& t) { return SetSet(t, 6, 9, 1); }, "", ""},
        {"backwards", [](const Track& t) { return SetPicture(t, 5, 4, Picture::First); }, "", ""},
    };
    for (const Case& c : cases) {
        const Result<Track> edited = c.edit(track);
        // An edit must succeed exactly when the case gives expected strings.
        ASSERT_EQ(edited.ok(), !c.pictures.empty()) << c.what;
        if (edited.ok()) {
            EXPECT_EQ(PicturesOf(edited.value()), c.pictures) << c.what;
            EXPECT_EQ(SetsOf(edited.value()), c.sets) << c.what;
        }
    }
}

// Trace of "later": the pictures shift right by 2, and the 'o' at tick 7 leaves the talk. Sets 1
// to 6 land on ticks 3 to 8, and the freed ticks 1 and 2 take the nearest set, the 1 now at tick
// 3. Ticks outside the range are never touched. When every sample leaves the range, the pictures
// there become '.' and the sets stay as they were.
TEST(Nudge, MovesSamplesAndFillsFreedTicksWithTheNearestSet) {
    const Track track = TrackOf("..oo..o.", "12341234");
    struct Case {
        const char* what;
        int ticks, from, to;
        std::string pictures, sets;
    };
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
    // Ranges reaching past tick 0 or 8, or running backwards, are refused, as is any range on an
    // empty track.
    for (const auto& [from, to] : {std::pair{0, 3}, {5, 9}, {6, 5}}) {
        EXPECT_FALSE(Nudge(track, 1, from, to).ok()) << from << ".." << to;
    }
    EXPECT_FALSE(Nudge(Track{}, 1, 1, 0).ok());
}

// Rounding is to the nearest 50 ms tick, with halves going away from zero: 25 gives 1, -25 gives
// -1 and -75 gives -2. The int extremes must round without overflowing: 2147483647 / 50 is
// 42949672.94, which gives 42949673.
TEST(Nudge, MillisecondsRoundToTheNearestTick) {
    const std::pair<int, int> cases[] = {{0, 0},
                                         {24, 0},
                                         {25, 1},
                                         {149, 3},
                                         {150, 3},
                                         {-24, 0},
                                         {-25, -1},
                                         {-75, -2},
                                         {-500, -10},
                                         {std::numeric_limits<int>::max(), 42949673},
                                         {std::numeric_limits<int>::min(), -42949673}};
    for (const auto& [ms, ticks] : cases) {
        EXPECT_EQ(TicksOfMs(ms), ticks) << ms;
    }
}

// Traces: in ".o..oo...", the lone 'o' takes in the lone '.' before it. In "....o....", a hold of
// 3 grows the 'o' one tick each way. In "...oo...o...", the short "oo" is dropped and the later
// 'o' is grown. Holds of 0 or 1 change nothing, and a track shorter than the hold stays as it is.
TEST(MinimumHold, NoRunIsShorterThanTheHold) {
    struct Case {
        std::string track;
        int hold;
        std::string expected;
    };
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

    // HoldAtLeast changes only pictures, never sets.
    Track sets = TrackOf(".o.", "123");
    HoldAtLeast(sets, 2);
    EXPECT_EQ(SetsOf(sets), "123");

    // The fixed seed makes the random tracks the same on every run, with about a third of the
    // ticks 'o'. Every run RunsOf reports must reach the hold.
    std::mt19937 random(7);
    for (int hold = 2; hold <= 5; ++hold) {
        Track track;
        for (int tick = 0; tick < kMaxTicks; ++tick) {
            track.push_back({random() % 3 == 0 ? Picture::Second : Picture::First, 1});
        }
        HoldAtLeast(track, hold);
        for (const mumblo::Run& run : RunsOf(track, false)) {
            EXPECT_GE(run.length(), hold) << "ticks " << run.from << " to " << run.to;
        }
    }
}

// The new pictures are four 'o's. Old sets stay on their ticks: a shorter old track's last set
// fills the rest, as in "23" becoming "2333", and a longer one is cut. An empty track gives set 1.
// A given set, here 4, replaces them all.
TEST(Retime, SetsStayWithTheirTicksOrTakeTheOneGiven) {
    const std::vector<Picture> pictures(4, Picture::Second);
    EXPECT_EQ(SetsOf(Retime(TrackOf("..", "23"), pictures, std::nullopt)), "2333");
    EXPECT_EQ(SetsOf(Retime(TrackOf(".....", "23412"), pictures, std::nullopt)), "2341");
    EXPECT_EQ(SetsOf(Retime(Track{}, pictures, std::nullopt)), "1111");
    EXPECT_EQ(SetsOf(Retime(TrackOf("..", "23"), pictures, 4)), "4444");
    EXPECT_EQ(PicturesOf(Retime(TrackOf("..", "23"), pictures, std::nullopt)), "oooo");
}

// Phrase numbers are the ticks where the next set begins. With {4, 7} and 3 sets, ticks 1 to 3 get
// set 1, ticks 4 to 6 set 2, and ticks 7 to 8 set 3. With 2 sets, the third phrase wraps back to
// set 1. A set count of 0 acts as 1. Drafts longer than kMaxTicks are cut to kMaxTicks.
TEST(DraftedTrack, OpensWhereTheDraftDoesAndCyclesSetsAtPhrases) {
    struct Case {
        const char* what;
        std::string open;
        std::vector<int> phrases;
        SetOrder order;
        int setCount;
        std::string pictures, sets;
    };
    const Case cases[] = {
        {"one set", ".oo..o..", {4, 7}, SetOrder::One, 3, ".oo..o..", "11111111"},
        {"cycled", ".oo..o..", {4, 7}, SetOrder::Cycle, 3, ".oo..o..", "11122233"},
        {"round the sets", "......", {2, 3, 4}, SetOrder::Cycle, 2, "......", "121222"},
        {"no sets captured counts as one", "..", {2}, SetOrder::Cycle, 0, "..", "11"},
        {"empty", "", {}, SetOrder::Cycle, 4, "", ""},
    };
    for (const Case& c : cases) {
        std::vector<bool> open;
        for (const char tick : c.open) {
            open.push_back(tick == 'o');
        }
        const Track track = DraftedTrack(open, c.phrases, c.order, c.setCount);
        EXPECT_EQ(PicturesOf(track), c.pictures) << c.what;
        EXPECT_EQ(SetsOf(track), c.sets) << c.what;
    }
    EXPECT_EQ(DraftedTrack(std::vector<bool>(kMaxTicks + 5, true), {}, SetOrder::One, 1).size(),
              static_cast<std::size_t>(kMaxTicks));
}

}  // namespace
}  // namespace mumblo
