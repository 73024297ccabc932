#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/AppState.h"
#include "core/FramePresenter.h"
#include "talk/TalkFile.h"
#include "talk/TalkPlayer.h"
#include "tests/support/FakeTicker.h"
#include "tests/support/ListedFakes.h"
#include "tests/support/RecordingSoundPlayer.h"
#include "tests/support/SoundDriver.h"
#include "tests/support/Succeeded.h"
#include "tests/support/TempFolder.h"

namespace mumblo {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TempFolder;

// Remembers the frames shown, and what the screen was when the sets were painted.
class FakeFrames : public FramePresenter {
public:
    explicit FakeFrames(const AppState& state) : state_(state) {}
    void RenderPictureSets() override { paintedOnScreen.push_back(state_.ScreenMode.toInt()); }
    void PresentFrame(int set, int frame) override { presented.emplace_back(set, frame); }

    std::vector<int> paintedOnScreen;
    std::vector<std::pair<int, int>> presented;

private:
    const AppState& state_;
};

// Remembers whether the sets were painted before the sound started.
class OrderedSound : public test::RecordingSoundPlayer {
public:
    explicit OrderedSound(const FakeFrames& frames) : frames_(frames) {}
    bool sndPlaySound(const std::string& path, unsigned flags) override {
        paintedBefore = !frames_.paintedOnScreen.empty();
        return RecordingSoundPlayer::sndPlaySound(path, flags);
    }
    bool paintedBefore = false;

private:
    const FakeFrames& frames_;
};

class TalkPlayerTest : public ::testing::Test {
protected:
    TalkPlayerTest() { state->ScreenMode = ScreenNumber(Screen::OpenTalk); }

    // Writes a talk of `length` ticks whose cells at ticks 1.. are `samples` (frame, set; 0 for
    // an empty cell), and returns the bytes written.
    Bytes writeTalk(const std::string& name, SmallValue length,
                    const std::vector<std::pair<int, int>>& samples = {}) {
        auto talk = std::make_unique<AppState>();
        talk->TalkTrack.length() = length;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const int tick = static_cast<int>(i) + 1;
            if (samples[i].first != 0) {
                talk->TalkTrack(TrackRow::Frame, tick) =
                    static_cast<std::int16_t>(samples[i].first);
            }
            if (samples[i].second != 0) {
                talk->TalkTrack(TrackRow::Set, tick) = static_cast<std::int16_t>(samples[i].second);
            }
        }
        talk->SetCount = 2;
        talk->PictureStore(2, 1, 9, 9) = 0x00ABCDEF;
        EXPECT_TRUE(test::Succeeded(WriteTalkFile(*talk, folder.file(name))));
        return TempFolder::read(folder.file(name));
    }

    FileSelection select(const std::string& name) const { return {0, folder.path(), name}; }

    // Ticks until the main menu returns (at most 1300); the number of ticks taken.
    int playToTheEnd() {
        int ticks = 0;
        while (state->ScreenMode == Screen::PlayTalk && ticks < 1300) {
            player.tick();
            ++ticks;
        }
        return ticks;
    }

    TempFolder folder;
    std::unique_ptr<AppState> state = std::make_unique<AppState>();
    FakeFrames frames{*state};
    OrderedSound sound{frames};
    test::ListedScreens screens{*state};
    test::FakeTicker stepper;
    TalkPlayer player{*state, sound, screens, frames, stepper};
};

TEST_F(TalkPlayerTest, AClickWithNothingSelectedDoesNothing) {
    EXPECT_TRUE(player.click(FileSelection{-1, folder.path(), ""}).ok());
    EXPECT_TRUE(screens.changes.empty());
    EXPECT_TRUE(sound.calls.empty());
    EXPECT_TRUE(frames.paintedOnScreen.empty());
}

TEST_F(TalkPlayerTest, AFileThatIsNoSoundTalkIsReportedAndChangesNothing) {
    const Bytes good = writeTalk("good.mbl", 5);
    auto withCell = [&](std::size_t record, std::uint16_t tag, std::int16_t value) {
        Bytes bytes = good;
        const std::size_t at = (record - 1) * talkfile::kRecordSize;
        bytes[at] = static_cast<std::uint8_t>(tag);
        bytes[at + 1] = static_cast<std::uint8_t>(tag >> 8);
        bytes[at + 2] = static_cast<std::uint8_t>(value);
        bytes[at + 3] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8);
        return bytes;
    };
    struct Case {
        const char* what;
        std::optional<Bytes> content;  // none: no file at all
    };
    const Case cases[] = {
        {"one byte short", Bytes(good.begin(), good.end() - 1)},
        {"empty file", Bytes{}},
        {"tag 1 in a track cell", withCell(2, 1, 0)},
        {"tag 3 in the set count", withCell(2'403, 3, 1)},
        {"tag 0x0102 in a track cell", withCell(1'200, 0x0102, 1)},
        {"empty length", withCell(1, 0, 0)},
        {"length 1201", withCell(1, 2, 1201)},
        {"length -1", withCell(1, 2, -1)},
        {"missing file", std::nullopt},
    };

    state->ScreenMode = ScreenNumber(Screen::OpenTalk);
    state->SetCount = 3;
    state->PictureStore(2, 1, 9, 9) = 0x00111111;
    state->TalkTrack.length() = 40;
    state->TalkTrack(TrackRow::Set, 3) = 4;
    state->SoundPath = "/earlier/sound.wav";
    state->Tick = 9;
    state->EndTick = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(folder.file("bad.mbl"));
        if (c.content) {
            TempFolder::write(folder.file("bad.mbl"), *c.content);
        }

        const Result<> played = player.click(select("bad.mbl"));

        ASSERT_FALSE(played.ok());
        EXPECT_EQ(played.path(), folder.file("bad.mbl"));
        EXPECT_EQ(played.kind(), c.content ? ErrorKind::Damaged : ErrorKind::NotFound);
        EXPECT_EQ(state->SetCount, SmallValue(3));
        EXPECT_EQ(state->PictureStore(2, 1, 9, 9), 0x00111111);
        EXPECT_EQ(state->TalkTrack.length(), SmallValue(40));
        EXPECT_EQ(state->TalkTrack(TrackRow::Set, 3), SmallValue(4));
        EXPECT_EQ(state->SoundPath, "/earlier/sound.wav");
        EXPECT_EQ(state->Tick, SmallValue(9));
        EXPECT_EQ(state->EndTick, SmallValue(40));
        EXPECT_TRUE(screens.changes.empty());
        EXPECT_TRUE(frames.paintedOnScreen.empty());
        EXPECT_TRUE(sound.calls.empty());
    }
    // The same talk, sound, plays.
    ASSERT_TRUE(player.click(select("good.mbl")).ok());
    EXPECT_EQ(screens.changes, std::vector<Screen>{Screen::PlayTalk});
}

TEST_F(TalkPlayerTest, OpeningReadsTheTalkPaintsItOnThePlayScreenThenStartsItsCompanion) {
    writeTalk("LOUD.MBL", 3);
    state->Tick = 77;
    sound.playable = false;  // no companion beside it: the pictures play all the same

    ASSERT_TRUE(player.click(select("LOUD.MBL")).ok());

    EXPECT_EQ(state->SoundPath, folder.path() + "/LOUD.mbs");
    EXPECT_EQ(state->Tick, SmallValue(0));
    EXPECT_EQ(state->EndTick, SmallValue(3));
    EXPECT_EQ(state->SetCount, SmallValue(2));
    EXPECT_EQ(state->PictureStore(2, 1, 9, 9), 0x00ABCDEF);
    EXPECT_EQ(screens.changes, std::vector<Screen>{Screen::PlayTalk});
    EXPECT_EQ(frames.paintedOnScreen, std::vector<int>{ScreenNumber(Screen::PlayTalk)});
    ASSERT_EQ(sound.calls.size(), 1u);
    EXPECT_EQ(sound.calls[0].path, state->SoundPath);
    EXPECT_EQ(sound.calls[0].flags, SND_ASYNC);
    EXPECT_TRUE(sound.paintedBefore);
    EXPECT_EQ(stepper.orders, std::vector<std::string>{"every 50"});
    EXPECT_EQ(playToTheEnd(), 3);
    // The player stops its own stepper as the playing screen goes.
    EXPECT_FALSE(stepper.active);
}

TEST_F(TalkPlayerTest, EachTickShowsTheFrameSampledAtItUntilTheLength) {
    writeTalk("talk.mbl", 6,
              {
                  {1, 1},  // tick 1: set 1, frame 1
                  {2, 3},  // tick 2: set 3, frame 2
                  {0, 2},  // tick 3: no frame, the last one stays
                  {1, 7},  // tick 4: no such set, the last one stays
                  {2, 0},  // tick 5: no set, the last one stays
                  {2, 4},  // tick 6, the last: set 4, frame 2
                  {1, 1},  // tick 7, beyond the length: never shown
              });
    ASSERT_TRUE(player.click(select("talk.mbl")).ok());

    for (int tick = 1; tick <= 5; ++tick) {
        player.tick();
        EXPECT_EQ(state->Tick, SmallValue(static_cast<std::int16_t>(tick)));
        EXPECT_EQ(state->ScreenMode, Screen::PlayTalk) << "tick " << tick;
    }
    player.tick();
    EXPECT_EQ(state->ScreenMode, Screen::MainMenu);
    // Each tick presents the picture on view: a tick naming none keeps the one before.
    const std::vector<std::pair<int, int>> shown = {{1, 1}, {3, 2}, {3, 2}, {3, 2}, {3, 2}, {4, 2}};
    EXPECT_EQ(frames.presented, shown);
}

TEST_F(TalkPlayerTest, PlaybackEndsOnTheTickOfTheLengthAndAtTheLatestOnTick1200) {
    struct Case {
        std::int16_t length;
        int ticks;  // until the main menu returns
    };
    const Case cases[] = {{0, 1}, {1, 1}, {1200, 1200}};
    const std::vector<std::pair<int, int>> everyTick(kMaxTicks, {1, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        frames.presented.clear();
        writeTalk("talk.mbl", c.length, everyTick);
        ASSERT_TRUE(player.click(select("talk.mbl")).ok());

        EXPECT_EQ(playToTheEnd(), c.ticks);
        EXPECT_EQ(frames.presented.size(), static_cast<std::size_t>(c.length));
    }
    // A length that was never checked on reading still stops on tick 1200.
    ASSERT_TRUE(player.click(select("talk.mbl")).ok());
    state->EndTick = 5000;
    EXPECT_EQ(playToTheEnd(), 1200);
}

// While the sound plays, sample t shows while it plays from (t - 1) x 50 to t x 50 ms: sample 1 as
// soon as the sound is heard, each later one at its boundary, and a late tick shows the sample of
// the moment.
TEST_F(TalkPlayerTest, WithASoundEachSampleShowsDuringItsFiftyMillisecondsOfTheSound) {
    std::vector<std::pair<int, int>> samples;
    for (int t = 1; t <= 12; ++t) {
        samples.push_back({1 + t % 2, 1 + t / 4});  // frames 2 1 2 1 ..., sets 1 1 1 2 2 2 2 3 ...
    }
    writeTalk("talk.mbl", 12, samples);
    sound.played = 0.0;
    ASSERT_TRUE(player.click(select("talk.mbl")).ok());
    std::vector<std::string> log;  // "position: sample shown"
    std::size_t seen = 0;
    double now = 0;
    auto note = [&] {
        for (; seen < frames.presented.size(); ++seen) {
            log.push_back(std::to_string(static_cast<int>(now)) + ": " +
                          std::to_string(state->Tick.toInt()));
        }
    };
    note();
    test::SoundDriver driver(sound, stepper, [&] {
        now = *sound.played;
        player.tick();
        note();
    });
    // The sound's first frame is heard 31 ms after it was started; positions are logged.
    driver.heardFrom(31);
    driver.startAt(0);
    EXPECT_TRUE(frames.presented.empty()) << "a sample shown before the sound is heard";
    driver.runTo(31 + 99);
    driver.stallTo(31 + 437);  // held up: samples 3 to 8 never show
    driver.runTo(31 + 599);
    EXPECT_EQ(log, (std::vector<std::string>{"1: 1", "50: 2", "437: 9", "450: 10", "500: 11",
                                             "550: 12"}));
    EXPECT_EQ(frames.presented.back(), std::make_pair(4, 1));
    EXPECT_EQ(state->ScreenMode, Screen::PlayTalk) << "the last sample keeps its 50 ms";
    driver.runTo(31 + 600);
    EXPECT_EQ(state->ScreenMode, Screen::MainMenu);
    EXPECT_EQ(frames.presented.size(), 6u);
}

TEST_F(TalkPlayerTest, StopSilencesTheSoundAndEndsThePlaybackAtOnce) {
    writeTalk("hello.mbl", 40, std::vector<std::pair<int, int>>(40, {2, 1}));
    player.stop();  // off the playing screen: nothing
    EXPECT_EQ(sound.stops, 0);
    EXPECT_TRUE(screens.changes.empty());

    sound.played = 0.0;
    ASSERT_TRUE(player.click(select("hello.mbl")).ok());
    sound.played = 120.0;
    player.tick();
    player.stop();
    EXPECT_EQ(sound.stops, 1);
    EXPECT_EQ(stepper.last(), "stop");
    EXPECT_EQ(screens.changes, (std::vector<Screen>{Screen::PlayTalk, Screen::MainMenu}));
    // A tick queued before the stop shows nothing more.
    const std::size_t shown = frames.presented.size();
    player.tick();
    EXPECT_EQ(frames.presented.size(), shown);
}

TEST_F(TalkPlayerTest, WithASoundAnEmptyTalkEndsAtOnce) {
    writeTalk("empty.mbl", 0);
    sound.played = 0.0;
    ASSERT_TRUE(player.click(select("empty.mbl")).ok());
    EXPECT_EQ(screens.changes, (std::vector<Screen>{Screen::PlayTalk, Screen::MainMenu}));
    EXPECT_TRUE(frames.presented.empty());
}

}  // namespace
}  // namespace mumblo
