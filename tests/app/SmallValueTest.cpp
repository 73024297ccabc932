/*
 * Tests SmallValue, which is either empty or holds an integer. It also checks AppState's starting
 * values, the memory order of PictureStore and the window-centring sum. An empty SmallValue
 * compares equal to the number 0 and counts as zero when incremented, but compared with another
 * SmallValue it matches only another empty one.
 */
#include <gtest/gtest.h>

#include "app/AppState.h"
#include "app/SmallValue.h"
#include "app/WindowPlacement.h"

namespace mumblo {
namespace {

TEST(SmallValue, EmptyEqualsZeroAndNoOtherNumber) {
    const SmallValue empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty == 0);
    for (int n : {1, 2, -1, 1200}) {
        EXPECT_FALSE(empty == n) << n;
    }
    EXPECT_EQ(empty.toInt(), 0);
}

TEST(SmallValue, HoldsIntegersAndKeepsEmptyApartFromZero) {
    SmallValue v = 7;
    EXPECT_FALSE(v.isEmpty());
    EXPECT_TRUE(v == 7);
    EXPECT_FALSE(v == 0);
    ++v;
    EXPECT_TRUE(v == 8);

    const SmallValue zero = 0;
    EXPECT_TRUE(zero == 0);
    // A SmallValue holding 0 and an empty one are not equal, although both compare equal to the
    // number 0.
    EXPECT_FALSE(zero == SmallValue());  // identical only when both are empty
    EXPECT_TRUE(SmallValue() == SmallValue());

    SmallValue copy = SmallValue();
    EXPECT_TRUE(copy.isEmpty());
    SmallValue fromEmpty;
    // Incrementing an empty value treats it as zero, so the result is 1.
    ++fromEmpty;
    EXPECT_TRUE(fromEmpty == 1);
    SmallValue negative = -5;
    EXPECT_EQ(negative.toInt(), -5);
}

TEST(AppState, StartsAsTheProgramStarts) {
    auto state = std::make_unique<AppState>();
    EXPECT_TRUE(state->ScreenMode.isEmpty());
    EXPECT_TRUE(state->SetCount.isEmpty());
    EXPECT_TRUE(state->Tick.isEmpty());
    EXPECT_TRUE(state->EndTick.isEmpty());
    EXPECT_EQ(state->SecondFrameHeld, 0);
    EXPECT_EQ(state->CurrentSet, 0);
    EXPECT_TRUE(state->SoundPath.empty());
    for (int kind = 1; kind <= 2; ++kind) {
        for (int tick : {0, 1, 1200}) {
            EXPECT_TRUE(state->TalkTrack(kind, tick).isEmpty());
        }
    }
    EXPECT_EQ(state->PictureStore(4, 2, 400, 400), 0);
}

// Indices run (set, frame, row, column) from 1, with the column varying fastest. So (1,1,1,2)
// lands at offset 1, one row further adds 400, and each frame is 160000 cells. Set 2 therefore
// starts at 2 * 160000, past the two frames of set 1.
TEST(AppState, IndicesCountFromOneInFileOrder) {
    auto state = std::make_unique<AppState>();
    state->PictureStore(1, 1, 1, 2) = 11;
    state->PictureStore(1, 1, 2, 1) = 22;
    state->PictureStore(2, 1, 1, 1) = 33;
    state->PictureStore(4, 2, 400, 400) = 44;
    const std::int32_t* data = state->PictureStore.data();
    EXPECT_EQ(data[1], 11);
    EXPECT_EQ(data[400], 22);
    EXPECT_EQ(data[2 * 160000], 33);
    EXPECT_EQ(data[PictureStoreArray::kElements - 1], 44);

    state->TalkTrack(1, 1200) = 2;
    state->TalkTrack(2, 0) = 3;
    EXPECT_TRUE(state->TalkTrack(1, 1200) == 2);
    EXPECT_TRUE(state->TalkTrack(2, 0) == 3);
    EXPECT_TRUE(state->TalkTrack(1, 0).isEmpty());
}

// The edge is (screen - window) / 2 with no limit applied. So 1024 gives 312, and a 300-wide
// screen gives -50.
TEST(WindowPlacement, CentresTheOuterBoxWithoutClamping) {
    struct Case {
        int screen, window, edge;
    };
    const Case cases[] = {
        {1024, 400, 312},
        {768, 400, 184},
        {1920, 400, 760},
        {800, 400, 200},
        {300, 400, -50},  // a screen narrower than the window gives a negative
                          // edge
        {0, 400, -200},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CentredEdge(c.screen, c.window), c.edge) << c.screen << " " << c.window;
    }
}

}  // namespace
}  // namespace mumblo
