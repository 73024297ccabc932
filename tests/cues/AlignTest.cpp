#include <gtest/gtest.h>

#include <random>

#include "cues/Align.h"
#include "tests/support/TrackText.h"

namespace mumblo::cues {
namespace {

// Syllable onsets every 150 to 450 ms over about 20 s, at 10 ms steps, and a recording that follows
// them: each opening is the tick starting nearest its onset, pressed `delayMs` late plus a jitter
// of up to `jitterMs` either way, caught by the first sample after the press and held 2 or 3 ticks.
struct Speech {
    std::vector<double> onsetsMs;
    Track recording;
};

Speech SpeechWithDelay(int delayMs, int jitterMs, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> gap(15, 45);
    std::uniform_int_distribution<int> jitter(-jitterMs, jitterMs);
    std::uniform_int_distribution<int> open(2, 3);
    Speech speech;
    speech.recording.assign(420, Sample{});
    for (int ms = 300; ms < 19'500; ms += 10 * gap(random)) {
        speech.onsetsMs.push_back(ms);
        const int nearestStart = (ms + kTickMs / 2) / kTickMs * kTickMs;
        const int press = nearestStart + delayMs + jitter(random);
        const int opening = press / kTickMs + 1;
        for (int tick = opening, end = opening + open(random); tick < end; ++tick) {
            speech.recording[static_cast<std::size_t>(tick - 1)].picture = Picture::Second;
        }
    }
    return speech;
}

TEST(Align, FindsTheDelayOfARecording) {
    struct Case {
        int delayMs;
        int jitterMs;
    };
    const Case cases[] = {{0, 0},  {150, 0},  {400, 0},  {-100, 0}, {500, 0},
                          {0, 50}, {120, 50}, {250, 50}, {390, 50}};
    for (const Case& c : cases) {
        for (unsigned seed = 1; seed <= 5; ++seed) {
            const Speech speech = SpeechWithDelay(c.delayMs, c.jitterMs, seed);
            const std::optional<Delay> delay =
                EstimateDelay(OpeningsOf(speech.recording), speech.onsetsMs);
            ASSERT_TRUE(delay.has_value()) << c.delayMs;
            if (c.jitterMs == 0) {
                EXPECT_EQ(delay->ms(), c.delayMs) << "seed " << seed;
                EXPECT_GT(delay->confidence, 0.7) << c.delayMs << " seed " << seed;
            } else {
                EXPECT_LE(std::abs(delay->ms() - c.delayMs), kTickMs)
                    << c.delayMs << " seed " << seed << ": " << delay->ms();
                EXPECT_GT(delay->confidence, 0.5) << c.delayMs << " seed " << seed;
            }
        }
    }
}

TEST(Align, AJitteredDelayComesBackToTheNearestTick) {
    // The sampler shows each press from the start of its tick, half a tick early on average; the
    // estimate counts that back in, so it lands on the tick nearest the delay.
    const std::pair<int, int> cases[] = {{0, 0}, {160, 150}, {210, 200}, {240, 250}, {290, 300}};
    for (const auto& [delayMs, expectedMs] : cases) {
        for (unsigned seed = 1; seed <= 5; ++seed) {
            const Speech speech = SpeechWithDelay(delayMs, kTickMs, seed);
            const std::optional<Delay> delay =
                EstimateDelay(OpeningsOf(speech.recording), speech.onsetsMs);
            ASSERT_TRUE(delay.has_value());
            EXPECT_EQ(delay->ms(), expectedMs) << delayMs << " seed " << seed;
        }
    }
}

TEST(Align, ConfidenceFallsWhenTheMouthFollowsSomethingElse) {
    const Speech speech = SpeechWithDelay(100, 0, 1);
    const Speech other = SpeechWithDelay(100, 0, 2);
    const std::optional<Delay> matched =
        EstimateDelay(OpeningsOf(speech.recording), speech.onsetsMs);
    const std::optional<Delay> unmatched =
        EstimateDelay(OpeningsOf(other.recording), speech.onsetsMs);
    ASSERT_TRUE(matched && unmatched);
    EXPECT_LT(unmatched->confidence, 0.5);
    EXPECT_LT(unmatched->confidence, matched->confidence - 0.3);
}

TEST(Align, CannotTellWithoutOpeningsOrOnsets) {
    const Speech speech = SpeechWithDelay(0, 0, 1);
    EXPECT_EQ(EstimateDelay(OpeningsOf(test::TrackOf("..........")), speech.onsetsMs),
              std::nullopt);
    EXPECT_EQ(EstimateDelay(OpeningsOf(test::TrackOf("oooooooooo")), speech.onsetsMs),
              std::nullopt);
    EXPECT_EQ(EstimateDelay(OpeningsOf(speech.recording), {}), std::nullopt);
    // Onsets further away than any shift looked at.
    EXPECT_EQ(EstimateDelay({5}, {5000.0}), std::nullopt);
}

}  // namespace
}  // namespace mumblo::cues
