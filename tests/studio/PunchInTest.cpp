#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "studio/PunchIn.h"
#include "tests/support/TrackText.h"

namespace mumblo::studio {
namespace {

using test::PicturesOf;
using test::SetsOf;
using test::TrackOf;

// Ticks 5 to 8 of a track open throughout: the sound starts at 0 (less than a second before tick
// 5), and tick t is taken when it reaches t x 50 ms.
struct Press {
    double atMs;  // of the talk
    char key;     // 'z' down, 'Z' up, '1'..'4' a set
};

struct Case {
    const char* name;
    std::vector<Press> presses;
    std::string pictures;
    std::string sets;
};

TEST(PunchIn, RecordsTheSelectedTicksByTheSamplersRule) {
    const Case cases[] = {
        {"nothing held: the range closed", {}, "oooo....oooo", "111111111111"},
        // Z pressed on tick 6's boundary: tick 6 is taken first, with the mouth closed.
        {"Z on a boundary", {{300, 'z'}, {375, 'Z'}}, "oooo..o.oooo", "111111111111"},
        {"Z within a tick", {{260, 'z'}, {340, 'Z'}}, "oooo.o..oooo", "111111111111"},
        {"held past the end", {{100, 'z'}}, "oooooooooooo", "111111111111"},
        {"a set, and one not captured", {{310, '2'}, {320, '3'}}, "oooo....oooo", "111111221111"},
    };
    for (const Case& c : cases) {
        PunchIn punch(TrackOf("oooooooooooo"), TickRange{5, 8}, 2);
        EXPECT_EQ(punch.startMs(), 0);
        for (const Press& press : c.presses) {
            if (press.key == 'z' || press.key == 'Z') {
                punch.holdOpen(press.key == 'z', press.atMs);
            } else {
                punch.chooseSet(press.key - '0', press.atMs);
            }
        }
        EXPECT_FALSE(punch.finished()) << c.name;
        punch.advance(1000);  // a late step takes every tick still due
        EXPECT_TRUE(punch.finished()) << c.name;
        EXPECT_EQ(PicturesOf(punch.track()), c.pictures) << c.name;
        EXPECT_EQ(SetsOf(punch.track()), c.sets) << c.name;
    }
}

TEST(PunchIn, StartsASecondBeforeTheRangeAndTakesNothingBeforeIt) {
    PunchIn punch(TrackOf(std::string(60, 'o'), "3"), TickRange{41, 50}, 4);
    EXPECT_EQ(punch.startMs(), 40 * 50 - 1000);
    punch.holdOpen(false, 0);
    punch.advance(1049);  // the sound at 2,049 ms: tick 40 is due, outside the range
    EXPECT_EQ(PicturesOf(punch.track()), std::string(60, 'o'));
    punch.advance(1050);
    EXPECT_EQ(PicturesOf(punch.track()), std::string(40, 'o') + "." + std::string(19, 'o'));
    EXPECT_EQ(punch.track()[40].set, 3) << "the range's own set is held to begin with";
}

}  // namespace
}  // namespace mumblo::studio
