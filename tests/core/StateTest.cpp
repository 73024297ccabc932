#include <gtest/gtest.h>

#include "core/AppState.h"
#include "core/FileKinds.h"
#include "core/SmallValue.h"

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

TEST(SmallValue, HoldsIntegersAndComparesEmptyAsZero) {
    SmallValue v = 7;
    EXPECT_FALSE(v.isEmpty());
    EXPECT_TRUE(v == 7);
    EXPECT_FALSE(v == 0);
    ++v;
    EXPECT_TRUE(v == 8);

    // Compared with a number or with another value, empty counts as 0; only isEmpty() tells
    // them apart.
    struct Case {
        SmallValue a, b;
        bool equal;
    };
    const Case cases[] = {
        {SmallValue(), SmallValue(0), true},  {SmallValue(0), SmallValue(), true},
        {SmallValue(), SmallValue(), true},   {SmallValue(), SmallValue(1), false},
        {SmallValue(5), SmallValue(5), true}, {SmallValue(-5), SmallValue(5), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a << " == " << c.b;
        EXPECT_EQ(c.a == c.b.toInt(), c.equal) << c.a << " == " << c.b.toInt();
    }
    EXPECT_TRUE(SmallValue(0) == SmallValue());
    EXPECT_FALSE(SmallValue(0).isEmpty());

    SmallValue fromEmpty;
    ++fromEmpty;
    EXPECT_TRUE(fromEmpty == 1);
    EXPECT_FALSE(fromEmpty.isEmpty());
    EXPECT_EQ(SmallValue(-5).toInt(), -5);
}

TEST(SmallValue, PrintsAsItsValue) {
    const auto printed = [](SmallValue v) { return ::testing::PrintToString(v); };
    EXPECT_EQ(printed(SmallValue()), "empty");
    EXPECT_EQ(printed(SmallValue(0)), "0");
    EXPECT_EQ(printed(SmallValue(-1200)), "-1200");
    EXPECT_EQ(::testing::PrintToString(Screen::SaveTalk), "SaveTalk");
}

TEST(Screen, OnlyTheSevenNumbersNameAScreen) {
    for (int n = 1; n <= 7; ++n) {
        const std::optional<Screen> screen = ScreenOf(static_cast<std::int16_t>(n));
        ASSERT_TRUE(screen.has_value()) << n;
        EXPECT_EQ(ScreenNumber(*screen), n);
        EXPECT_TRUE(SmallValue(static_cast<std::int16_t>(n)) == *screen);
    }
    for (SmallValue mode : {SmallValue(), SmallValue(0), SmallValue(8), SmallValue(-1)}) {
        EXPECT_EQ(ScreenOf(mode), std::nullopt) << mode;
        EXPECT_FALSE(mode == Screen::MainMenu) << mode;
    }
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
    for (TrackRow row : {TrackRow::Frame, TrackRow::Set}) {
        for (int tick : {0, 1, 1200}) {
            EXPECT_TRUE(state->TalkTrack(row, tick).isEmpty());
        }
    }
    EXPECT_EQ(state->PictureStore(4, 2, 400, 400), 0);
}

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

    state->TalkTrack(TrackRow::Frame, 1200) = 2;
    state->TalkTrack(TrackRow::Set, 0) = 3;
    EXPECT_TRUE(state->TalkTrack(TrackRow::Frame, 1200) == 2);
    EXPECT_TRUE(state->TalkTrack(TrackRow::Set, 0) == 3);
    EXPECT_TRUE(state->TalkTrack.length().isEmpty());
}

TEST(FileKinds, CompanionTakesTheLastThreeCharactersWhateverTheyAre) {
    const struct {
        const char* talk;
        const char* companion;
    } cases[] = {
        {"talk.mbl", "talk.mbs"},
        {"/home/a.b/x.MBL", "/home/a.b/x.mbs"},
        {"name.txt", "name.mbs"},
        {"noext", "nombs"},
        {"ab", "mbs"},
        {"", "mbs"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SoundCompanionPath(c.talk), c.companion) << c.talk;
    }
}

}  // namespace
}  // namespace mumblo
