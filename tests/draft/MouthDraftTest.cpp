#include "draft/MouthDraft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace mumblo::draft {
namespace {

// What sounds during a stretch of a generated signal.
enum class Kind {
    Vowel,   // a 120 Hz voice whose harmonics gather at 700 and 1200 Hz, as in "ah"
    Murmur,  // the same voice with its energy near 250 Hz and the rest damped, as in "m"
    Burst,   // white noise dying away within 20 ms, as a stop's release
};

struct Burst {
    int fromMs, toMs;
    double amplitude = 0.5;
    Kind kind = Kind::Vowel;
};

// A 120 Hz voice: harmonics falling by 6 dB an octave, as the vocal folds give them, shaped by
// resonances at `formants` (Hz, 100 Hz wide) over a floor of `floor`; about 1 at its peaks.
double Voice(double seconds, std::initializer_list<double> formants, double floor) {
    double value = 0;
    for (int h = 1; h * 120 < 4000; ++h) {
        const double hz = h * 120.0;
        double gain = floor;
        for (const double f : formants) {
            gain += 1 / (1 + std::pow((hz - f) / 100, 2));
        }
        value += gain / h * std::sin(2 * std::numbers::pi * hz * seconds + h);
    }
    return value / 2;
}

// `durationMs` of silence (or of faint white noise) holding the bursts.
std::vector<float> Signal(int rate, int durationMs, const std::vector<Burst>& bursts,
                          double noise = 0) {
    std::vector<float> samples(static_cast<std::size_t>(std::int64_t{durationMs} * rate / 1000));
    std::uint32_t seed = 12345;
    const auto random = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / (1 << 24) * 2 - 1;
    };
    for (std::size_t i = 0; i < samples.size(); ++i) {
        double value = noise * random();
        const double ms = static_cast<double>(i) * 1000 / rate;
        for (const Burst& burst : bursts) {
            if (ms < burst.fromMs || ms >= burst.toMs) {
                continue;
            }
            switch (burst.kind) {
                case Kind::Vowel:
                    value += burst.amplitude * Voice(ms / 1000, {700, 1200, 2500}, 0.1);
                    break;
                case Kind::Murmur:
                    value += burst.amplitude * Voice(ms / 1000, {250}, 0.01);
                    break;
                case Kind::Burst:
                    value += burst.amplitude * random() * std::exp(-(ms - burst.fromMs) / 5);
                    break;
            }
        }
        samples[i] = static_cast<float>(value);
    }
    return samples;
}

MouthDraft Draft(const std::vector<float>& samples, int rate, DraftSettings settings = {}) {
    MouthDrafter drafter(rate, settings);
    drafter.push(samples);
    return drafter.finish();
}

// The open ticks as text, "11-16 25-29", for readable failures.
std::string OpenTicks(const MouthDraft& draft) {
    std::string text;
    for (int t = 1; t <= draft.ticks; ++t) {
        if (draft.open[t - 1] && (t == 1 || !draft.open[t - 2])) {
            int end = t;
            while (end < draft.ticks && draft.open[end]) {
                ++end;
            }
            if (!text.empty()) {
                text += ' ';
            }
            text += std::to_string(t) + '-' + std::to_string(end);
        }
    }
    return text;
}

struct Case {
    const char* what;
    int rate;
    std::vector<Burst> bursts;
    double noise;
    DraftSettings settings;
    const char* open;  // expected open ticks
};

TEST(MouthDraft, OpensOnTheTicksTheSoundShows) {
    DraftSettings shortRuns;
    shortRuns.minRunTicks = 1;
    DraftSettings early;
    early.leadMs = 30;
    const std::vector<Case> cases = {
        {"silence", 22050, {}, 0, {}, ""},
        {"faint noise alone", 22050, {}, 1e-3, {}, ""},
        {"two bursts", 22050, {{500, 800}, {1200, 1450}}, 0, {}, "11-16 25-29"},
        {"two bursts at 8 kHz", 8000, {{500, 800}, {1200, 1450}}, 0, {}, "11-16 25-29"},
        {"two bursts at 44.1 kHz", 44100, {{500, 800}, {1200, 1450}}, 0, {}, "11-16 25-29"},
        {"two bursts at 48 kHz", 48000, {{500, 800}, {1200, 1450}}, 0, {}, "11-16 25-29"},
        {"two bursts over noise 30 dB down",
         48000,
         {{500, 800}, {1200, 1450}},
         0.03,
         {},
         "11-16 25-29"},
        {"a burst 40 dB under the others stays closed",
         44100,
         {{500, 800}, {1200, 1500, 0.005}, {1700, 1900}},
         0,
         {},
         "11-16 35-38"},
        {"a 10 ms blip is dropped", 22050, {{500, 800}, {1210, 1220}}, 0, {}, "11-16"},
        {"a one-tick vowel is kept when short runs are wanted",
         22050,
         {{500, 800}, {1200, 1250}},
         0,
         shortRuns,
         "11-16 25-25"},
        // No run of one tick unless short runs are wanted: a short closure widens to two
        // ticks, a short vowel grows to two.
        {"a 60 ms murmur between vowels closes for two ticks",
         22050,
         {{500, 800}, {800, 860, 0.15, Kind::Murmur}, {860, 1100}},
         0,
         {},
         "11-16 19-22"},
        {"a 60 ms murmur between vowels closes for one tick when short runs are wanted",
         22050,
         {{500, 800}, {800, 860, 0.15, Kind::Murmur}, {860, 1100}},
         0,
         shortRuns,
         "11-16 18-22"},
        // A word's final stop: the release after the closure is a burst, not a vowel.
        {"a final burst after a closure stays closed",
         22050,
         {{500, 800}, {870, 890, 0.5, Kind::Burst}},
         0,
         {},
         "11-16"},
        {"a final burst stays closed when short runs are wanted",
         48000,
         {{500, 800}, {870, 890, 0.5, Kind::Burst}},
         0,
         shortRuns,
         "11-16"},
        {"a 60 ms vowel alone opens for two ticks",
         22050,
         {{500, 800}, {1200, 1260}},
         0,
         {},
         "11-16 25-26"},
        {"a 60 ms vowel alone opens for one tick when short runs are wanted",
         22050,
         {{500, 800}, {1200, 1260}},
         0,
         shortRuns,
         "11-16 25-25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MouthDraft draft = Draft(Signal(c.rate, 2000, c.bursts, c.noise), c.rate, c.settings);
        EXPECT_EQ(draft.ticks, 40);
        EXPECT_EQ(OpenTicks(draft), c.open);
        EXPECT_FALSE(draft.cut);
    }
}

TEST(MouthDraft, OnsetsAreWhereOpeningsBeginWithShortGapsFilled) {
    // The second pair is parted by 20 ms of silence: too short a closing to show.
    const std::vector<float> samples =
        Signal(16000, 2000, {{500, 700}, {1200, 1400}, {1420, 1600}});
    // Within a step of 10 ms of the vowels' starts, and not moved by a lead.
    const std::vector<int> onsets = SyllableOnsetsMs(samples, 16000);
    ASSERT_EQ(onsets.size(), 2U);
    EXPECT_NEAR(onsets[0], 500, 10);
    EXPECT_NEAR(onsets[1], 1200, 10);
    DraftSettings early;
    early.leadMs = 100;
    EXPECT_EQ(SyllableOnsetsMs(samples, 16000, early), onsets);
}

TEST(MouthDraft, PhrasesBeginInTheMiddleOfPausesOfHalfASecond) {
    // Pauses of 700 ms (from 900 to 1600) and of 400 ms (from 2000 to 2400) between speech.
    const std::vector<float> samples =
        Signal(22050, 3000, {{200, 900}, {1600, 2000}, {2400, 2800}}, 1e-3);
    const MouthDraft draft = Draft(samples, 22050);
    EXPECT_EQ(draft.phraseStartTicks, (std::vector<int>{26}));
}

TEST(MouthDraft, TheSameDraftHoweverTheSoundIsCut) {
    const int rate = 44100;
    const std::vector<float> samples =
        Signal(rate, 3000, {{100, 300}, {420, 700, 0.2}, {900, 930}, {1500, 2600, 0.05}}, 0.01);
    const MouthDraft whole = Draft(samples, rate);
    MouthDrafter drafter(rate);
    for (std::size_t at = 0; at < samples.size(); at += 7) {
        drafter.push(std::span(samples).subspan(at, std::min<std::size_t>(7, samples.size() - at)));
    }
    const MouthDraft pieces = drafter.finish();
    EXPECT_EQ(pieces.open, whole.open);
    EXPECT_EQ(pieces.onsetsMs, whole.onsetsMs);
    EXPECT_EQ(pieces.phraseStartTicks, whole.phraseStartTicks);
}

TEST(MouthDraft, TicksCoverTheSoundUpToOneMinute) {
    const int rate = 8000;
    struct Length {
        int ms;
        int ticks;
        bool cut;
    };
    for (const Length& length :
         {Length{0, 0, false}, Length{1, 1, false}, Length{50, 1, false}, Length{51, 2, false},
          Length{60'000, 1200, false}, Length{61'000, 1200, true}}) {
        SCOPED_TRACE(length.ms);
        MouthDrafter drafter(rate);
        drafter.push(Signal(rate, length.ms, {{10, 40}, {59'900, 60'500}}));
        const MouthDraft draft = drafter.finish();
        EXPECT_EQ(draft.ticks, length.ticks);
        EXPECT_EQ(draft.open.size(), static_cast<std::size_t>(length.ticks));
        EXPECT_EQ(draft.cut, length.cut);
        EXPECT_EQ(drafter.durationMs(), length.ms);
    }
}

TEST(LeastCostRuns, ShortRunsAndOpeningsCostWhatTheyAreGiven) {
    struct RunsCase {
        const char* what;
        std::vector<int> percent;  // how likely each tick is open
        int minTicks;
        double shortOpen, shortClosed;
        double openingCost;
        int openingAt;     // the tick (from 0) whose opening alone costs openingCost; -1: every one
        const char* open;  // expected, '1' for an open tick
    };
    const std::vector<int> dip = {10, 90, 40, 90, 10};
    const std::vector<int> twoVowels = {10, 90, 90, 90, 30, 72, 90, 90, 10};
    const std::vector<int> lone = {10, 10, 90, 10, 10, 10};
    const std::vector<int> faint = {10, 10, 60, 10, 10, 10};
    const std::vector<int> gap = {90, 90, 40, 90, 90, 90};
    const std::vector<int> last = {10, 10, 10, 10, 10, 90};
    const std::vector<RunsCase> cases = {
        {"every tick as it is likely", dip, 1, 0, 0, 0, -1, "01010"},
        {"openings that cost more than a tick bridge the gap", dip, 1, 0, 0, 1, -1, "01110"},
        {"a gap of one tick is bridged where that costs least", twoVowels, 2, 1.5, 1.5, 0, -1,
         "011111110"},
        {"or widened where keeping the openings apart tips it", twoVowels, 2, 1.5, 1.5, -0.2, -1,
         "011100110"},
        {"an opening earns only where it is given", twoVowels, 2, 1.5, 1.5, -0.2, 5, "011111110"},
        {"the opening that earns is the one begun at that tick", twoVowels, 2, 1.5, 1.5, -0.2, 6,
         "011100110"},
        {"a short run costs what it is given", lone, 2, 0, 0, 0, -1, "001000"},
        {"a costly short run grows", lone, 2, 5, 5, 0, -1, "001100"},
        {"or is dropped where growing costs more", faint, 2, 5, 5, 0, -1, "000000"},
        {"a short closed run costs its own", gap, 2, 0, 5, 0, -1, "111111"},
        {"not what a short open run costs", gap, 2, 5, 0, 0, -1, "110111"},
        {"a short run at the end costs nothing", last, 2, 5, 5, 0, -1, "000001"},
    };
    for (const RunsCase& c : cases) {
        SCOPED_TRACE(c.what);
        const RunCosts runs{c.shortOpen, c.shortClosed, [&c](int t) {
                                return c.openingAt < 0 || t == c.openingAt ? c.openingCost : 0.0;
                            }};
        const std::vector<bool> open = LeastCostRuns(
            static_cast<int>(c.percent.size()), c.minTicks, runs, [&](int t, bool opened) {
                const double p = c.percent[static_cast<std::size_t>(t)] / 100.0;
                return -std::log(opened ? p : 1 - p);
            });
        std::string text;
        for (const bool o : open) {
            text += o ? '1' : '0';
        }
        EXPECT_EQ(text, c.open);
    }
}

}  // namespace
}  // namespace mumblo::draft
