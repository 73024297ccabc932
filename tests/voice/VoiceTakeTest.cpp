#include "voice/VoiceTake.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "draft/LiveMouth.h"
#include "platform/MonoWave.h"
#include "talk/TalkFile.h"
#include "talk/Track.h"
#include "tests/support/ScriptedCapture.h"
#include "tests/support/TempFolder.h"
#include "voice/TakeRecording.h"

namespace mumblo::voice {
namespace {

constexpr int kRate = 16000;

// `ms` of a 150 Hz buzz with its energy around 700 Hz in bursts of 200 ms every 400 ms: syllables
// enough for the mouth to open and close.
std::vector<std::int16_t> Syllables(int ms) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(kRate) * ms / 1000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const bool voiced = static_cast<int>(t * 1000) % 400 >= 200;
        double v = 0;
        for (int h = 1; h * 150 < 3000; ++h) {
            v += std::sin(2 * std::numbers::pi * 150 * h * t) /
                 (1 + std::abs(h * 150 - 700) / 200.0);
        }
        samples[i] = static_cast<std::int16_t>(voiced ? 4000 * v : 0);
    }
    return samples;
}

std::vector<std::int16_t> DecodedSamples(const std::string& path) {
    std::vector<std::int16_t> samples;
    const Result<> decoded = DecodeMonoWave(
        path, [](int) {},
        [&](std::span<const float> piece) {
            for (const float s : piece) {
                samples.push_back(static_cast<std::int16_t>(std::lround(s * 32768.0F)));
            }
            return true;
        });
    EXPECT_TRUE(decoded.ok()) << decoded.error();
    return samples;
}

TEST(VoiceTakeTest, ADeviceLostDuringATakeKeepsEverythingItDelivered) {
    const std::vector<std::int16_t> sound = Syllables(2000);
    test::ScriptedCapture capture;
    for (std::size_t at = 0; at < sound.size(); at += 4000) {
        capture.pieces.emplace_back(sound.begin() + static_cast<std::ptrdiff_t>(at),
                                    sound.begin() + static_cast<std::ptrdiff_t>(at + 4000));
    }
    capture.loseAfterPieces = true;
    ASSERT_TRUE(capture.start("", kRate).ok());
    VoiceTake take(kRate, 1);
    int asked = 0;
    const TakeEnd end = RecordTake(
        capture, take, 0, [&] { return ++asked < 1000; }, 0);

    EXPECT_EQ(end, TakeEnd::Lost);
    EXPECT_FALSE(capture.running);
    EXPECT_EQ(take.sound(), sound);
    test::TempFolder folder;
    auto pictures = std::make_unique<Talk>();
    pictures->SetCount = 1;
    const std::string path = folder.file("lost.mbl");
    ASSERT_TRUE(SaveTakeAsTalk(take, TrackChoice::Draft, *pictures, path).ok());
    EXPECT_EQ(DecodedSamples(folder.file("lost.mbs")), sound);
    auto saved = std::make_unique<Talk>();
    ASSERT_TRUE(ReadTalkFile(*saved, path).ok());
    EXPECT_EQ(TrackOfTalk(*saved), take.draftTrack());
    EXPECT_EQ(saved->TalkTrack.length().toInt(), 40);
    // Only the two files of the talk are left: the take's wave went once copied.
    EXPECT_EQ(folder.names().size(), 2U);
}

TEST(VoiceTakeTest, AnEmptyTakeIsRefusedAndWritesNothing) {
    test::TempFolder folder;
    const VoiceTake take(kRate, 1);
    auto pictures = std::make_unique<Talk>();
    EXPECT_FALSE(
        SaveTakeAsTalk(take, TrackChoice::Draft, *pictures, folder.file("empty.mbl")).ok());
    EXPECT_TRUE(folder.names().empty());
}

TEST(VoiceTakeTest, KeysOverrideTheMouthAndChooseTheSetFromTheNextTick) {
    VoiceTake take(kRate, 2);
    const std::vector<std::int16_t> silence(kRate / 20, 0);  // one tick
    const auto pushTicks = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            take.push(silence);
        }
    };
    pushTicks(4);
    take.forceOpen(true);
    take.chooseSet(2);
    take.chooseSet(3);  // beyond the talk's sets: ignored
    // What is shown at once follows the keys at once; the decided ticks from the next one on.
    EXPECT_EQ(take.shownNow(), (Sample{Picture::Second, 2}));
    EXPECT_EQ(take.shown(), (Sample{Picture::First, 1}));
    pushTicks(4);
    take.forceOpen(false);
    pushTicks(4);
    const Track live = take.liveTrack();
    const Track draft = take.draftTrack();
    ASSERT_EQ(live.size(), 12U);
    ASSERT_EQ(draft.size(), 12U);
    // 200 ms heard decide ticks 1 to 3 (each waits 20 ms past its end): the keys count from
    // tick 4; the last tick, which the sound ended too soon to decide, follows the keys as left.
    constexpr int firstForced = 4;
    for (int t = 1; t <= 12; ++t) {
        SCOPED_TRACE(t);
        const Sample sample = live[static_cast<std::size_t>(t - 1)];
        const bool forced = t >= firstForced && t < firstForced + 4;
        EXPECT_EQ(sample.picture, forced ? Picture::Second : Picture::First);
        EXPECT_EQ(sample.set, t >= firstForced ? 2 : 1);
        EXPECT_EQ(draft[static_cast<std::size_t>(t - 1)], sample);  // silence: the draft is closed
    }
    EXPECT_EQ(take.shown(), live[10]);
    EXPECT_EQ(take.shownNow(), (Sample{Picture::First, 2}));  // silence: closed
}

TEST(VoiceTakeTest, ATakeStopsAtOneMinute) {
    VoiceTake take(kRate, 1);
    const std::vector<std::int16_t> second(kRate, 100);
    for (int s = 0; s < 61; ++s) {
        take.push(second);
    }
    EXPECT_TRUE(take.full());
    EXPECT_EQ(take.sound().size(), static_cast<std::size_t>(kRate) * 60);
    EXPECT_EQ(take.liveTrack().size(), static_cast<std::size_t>(kMaxTicks));
    EXPECT_EQ(take.draftTrack().size(), static_cast<std::size_t>(kMaxTicks));
}

TEST(VoiceTakeTest, TheLiveMouthDecidesEachTickOnceItsLookaheadHasComeHoweverTheSoundIsCut) {
    // Long enough for the live mouth to move on to a later window of context twice.
    constexpr int kSoundMs = 2 * draft::LiveMouth::kContextMs + 3000;
    const std::vector<std::int16_t> sound = Syllables(kSoundMs);
    std::vector<float> floats(sound.begin(), sound.end());
    for (float& f : floats) {
        f /= 32768.0F;
    }
    draft::LiveMouth whole(kRate);
    whole.push(floats);
    const int decided = whole.ticksDecided();
    // Every tick up to the one that ends a lookahead before the sound.
    EXPECT_EQ(whole.ticksDecided(), (kSoundMs - draft::LiveMouth::kLookaheadMs) / kTickMs);
    // The ticks judged against a later window of context agree with the draft of the whole
    // sound as well as the first window's do: the windows line up with the ticks.
    draft::MouthDrafter offline(kRate);
    offline.push(floats);
    const draft::MouthDraft drafted = offline.finish();
    const auto agreement = [&](int from, int to) {
        int same = 0;
        for (int t = from; t <= to; ++t) {
            same += whole.tickOpen(t) == drafted.open[static_cast<std::size_t>(t - 1)] ? 1 : 0;
        }
        return static_cast<double>(same) / (to - from + 1);
    };
    const int windowTicks = draft::LiveMouth::kContextMs / kTickMs;
    EXPECT_GT(agreement(2 * windowTicks + 1, whole.ticksDecided()),
              agreement(1, windowTicks) - 0.05);
    // The level meter: silence at its floor, a sine of amplitude 0.5 at -9 dBFS.
    EXPECT_EQ(whole.levelDb(), -90);
    std::vector<float> sine(kRate / 10);
    for (std::size_t i = 0; i < sine.size(); ++i) {
        sine[i] = 0.5F * static_cast<float>(std::sin(2 * std::numbers::pi * 440 * i / kRate));
    }
    whole.push(sine);
    EXPECT_NEAR(whole.levelDb(), -9.03, 0.1);
    for (const std::size_t piece : {1U, 160U, 333U, 4096U}) {
        SCOPED_TRACE(piece);
        draft::LiveMouth cut(kRate);
        int opened = 0;
        for (std::size_t at = 0; at < floats.size(); at += piece) {
            cut.push(std::span(floats).subspan(at, std::min(piece, floats.size() - at)));
            // Never a tick whose end and lookahead have not been heard.
            const auto heardMs =
                static_cast<int>(std::min(at + piece, floats.size()) * 1000 / kRate);
            ASSERT_LE(cut.ticksDecided(),
                      std::max(0, (heardMs - draft::LiveMouth::kLookaheadMs) / kTickMs));
        }
        ASSERT_EQ(cut.ticksDecided(), decided);
        for (int t = 1; t <= decided; ++t) {
            EXPECT_EQ(cut.tickOpen(t), whole.tickOpen(t)) << t;
            opened += cut.tickOpen(t) ? 1 : 0;
        }
        EXPECT_GT(opened, 5);
        EXPECT_LT(opened, decided - 5);
    }
}

}  // namespace
}  // namespace mumblo::voice
