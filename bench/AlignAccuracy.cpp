// build/mumblo-align-eval: how well `mumblo-talk align` finds a performer's delay.
//
// Speech is synthesised with espeak-ng from sentences of our own at 140, 175 and 220 words per
// minute, clean and with pink noise at 13 dB SNR, and written as wave files. Each sound's onsets
// are found exactly as `align` finds them (decoded from the file and drafted), and its draft gives
// the mouth a performer would follow. Each of 200 cases records that mouth late: every opening is
// pressed a delay of 0 to 400 ms after the tick the draft opens on, plus a jitter of up to one tick
// (50 ms) either way drawn anew for each opening, and the 50 ms sampler catches the key as the
// recorder does. The estimate counts when it lies within one tick (50 ms) of the delay. Then the
// same recordings are held against the onsets of another sound, where no delay fits, to show what
// the confidence says.
//
// Usage: mumblo-align-eval [--verbose]

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/SpeechFiles.h"
#include "cli/SoundOnsets.h"
#include "cues/Align.h"
#include "draft/MouthDraft.h"

namespace {

using mumblo::kTickMs;

const char* const kTexts[] = {
    "The painter carried her easel up the hill every Sunday. From the top she could see the whole "
    "valley, the red roofs of the village and the slow brown river.",
    "When the power went out, we lit candles and played cards at the kitchen table. Nobody wanted "
    "the lights to come back on.",
    "A small dog followed me home from the market today. It waited patiently at the gate, so I "
    "gave it some water and a piece of cheese.",
    "The new library opens on Monday at nine. Children can borrow up to five books, and there is "
    "a quiet room upstairs for reading.",
    "Grandfather fixed the old bicycle with a bit of wire and a lot of patience. It squeaks a "
    "little, but it rides better than ever.",
};
constexpr int kWordsPerMinute[] = {140, 175, 220};
constexpr double kNoiseSnrDb = 13.0;
constexpr unsigned kNoiseSeed = 7;  // every noisy case has the same noise
constexpr int kCases = 200;
constexpr int kMaxDelayMs = 400;
constexpr int kJitterMs = kTickMs;

struct Sound {
    std::string name;
    std::vector<double> onsetsMs;  // as align finds them
    std::vector<bool> draft;       // the draft's open ticks, tick t at t - 1
};

// The draft followed `delayMs` late: each open run of the draft is held from `delayMs` plus a
// jitter after its first tick starts until as long after its last tick ends; sample t is open
// when the key is down at t * 50 ms (pressed before that moment, not yet let go).
mumblo::Track Recording(const std::vector<bool>& draft, int delayMs, std::mt19937& random) {
    std::uniform_int_distribution<int> jitter(-kJitterMs, kJitterMs);
    mumblo::Track track(draft.size());
    const int ticks = static_cast<int>(draft.size());
    for (int t = 1; t <= ticks; ++t) {
        if (!draft[t - 1] || (t > 1 && draft[t - 2])) {
            continue;
        }
        int last = t;
        while (last < ticks && draft[last]) {
            ++last;
        }
        const int shift = delayMs + jitter(random);
        const int press = (t - 1) * kTickMs + shift;
        const int release = last * kTickMs + shift;
        for (int s = 1; s <= ticks; ++s) {
            if (press < s * kTickMs && s * kTickMs <= release) {
                track[static_cast<std::size_t>(s - 1)].picture = mumblo::Picture::Second;
            }
        }
    }
    return track;
}

}  // namespace

int main(int argc, char** argv) {
    const bool verbose = argc > 1 && std::strcmp(argv[1], "--verbose") == 0;
    const int rate = mumblo::bench::StartSpeech();
    if (rate <= 0) {
        std::fprintf(stderr, "mumblo-align-eval: espeak-ng could not start\n");
        return 1;
    }

    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("mumblo-align-eval-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<Sound> sounds;
    for (const int wpm : kWordsPerMinute) {
        int index = 0;
        for (const char* text : kTexts) {
            const std::vector<std::int16_t> samples = mumblo::bench::Speak(text, wpm).samples;

            for (const bool noisy : {false, true}) {
                Sound sound;
                sound.name = "text " + std::to_string(index + 1) + ", " + std::to_string(wpm) +
                             " wpm" + (noisy ? ", noise" : "");
                const std::vector<std::int16_t> heard =
                    noisy ? mumblo::bench::WithPinkNoise(samples, kNoiseSnrDb, kNoiseSeed)
                          : samples;
                const std::string path =
                    (folder / (std::to_string(sounds.size()) + ".wav")).string();
                mumblo::bench::WriteWave(path, heard, rate, 1);
                auto onsets = mumblo::cli::SyllableOnsetsOf(path);
                if (!onsets.ok()) {
                    std::fprintf(stderr, "mumblo-align-eval: %s\n", onsets.error().c_str());
                    return 1;
                }
                sound.onsetsMs = onsets.value();
                std::vector<float> mono(heard.size());
                std::transform(heard.begin(), heard.end(), mono.begin(),
                               [](std::int16_t s) { return static_cast<float>(s) / 32768.0f; });
                mumblo::draft::MouthDrafter drafter(rate);
                drafter.push(mono);
                sound.draft = drafter.finish().open;
                sounds.push_back(std::move(sound));
            }
            ++index;
        }
    }
    std::filesystem::remove_all(folder);

    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> delays(0, kMaxDelayMs);
    int within = 0;
    int unknown = 0;
    double absError = 0;
    double confidence = 0;
    double decoyConfidence = 0;
    int decoyKnown = 0;
    int errorTicks[5] = {};  // estimate minus delay, rounded to ticks, -2 (or less) to +2 (or more)
    for (int c = 0; c < kCases; ++c) {
        const Sound& sound = sounds[static_cast<std::size_t>(c) % sounds.size()];
        const Sound& other = sounds[(static_cast<std::size_t>(c) + 7) % sounds.size()];
        const int delayMs = delays(random);
        const mumblo::Track recording = Recording(sound.draft, delayMs, random);
        const std::vector<int> openings = mumblo::OpeningsOf(recording);
        const auto delay = mumblo::cues::EstimateDelay(openings, sound.onsetsMs);
        if (const auto decoy = mumblo::cues::EstimateDelay(openings, other.onsetsMs)) {
            decoyConfidence += decoy->confidence;
            ++decoyKnown;
        }
        if (!delay) {
            ++unknown;
            std::printf("case %3d  %-22s delay %3d ms: cannot tell\n", c + 1, sound.name.c_str(),
                        delayMs);
            continue;
        }
        const int error = delay->ms() - delayMs;
        within += std::abs(error) <= kTickMs;
        absError += std::abs(error);
        confidence += delay->confidence;
        const int bucket = static_cast<int>(std::lround(static_cast<double>(error) / kTickMs));
        ++errorTicks[std::clamp(bucket, -2, 2) + 2];
        if (verbose || std::abs(error) > kTickMs) {
            std::printf("case %3d  %-22s delay %3d ms, estimate %+4d ms, confidence %.2f%s\n",
                        c + 1, sound.name.c_str(), delayMs, delay->ms(), delay->confidence,
                        std::abs(error) > kTickMs ? "  (off by more than a tick)" : "");
        }
    }
    const int known = kCases - unknown;
    std::printf("\n%d sounds, %d cases, delays 0-%d ms, jitter up to %d ms per opening\n",
                static_cast<int>(sounds.size()), kCases, kMaxDelayMs, kJitterMs);
    std::printf("within one tick of the delay: %d of %d (%.1f %%; target at least 95 %%)\n", within,
                kCases, 100.0 * within / kCases);
    std::printf("cannot tell: %d\n", unknown);
    if (known > 0) {
        std::printf("mean absolute error: %.1f ms; mean confidence %.2f\n", absError / known,
                    confidence / known);
        std::printf("error in ticks  <=-2: %d  -1: %d  0: %d  +1: %d  >=+2: %d\n", errorTicks[0],
                    errorTicks[1], errorTicks[2], errorTicks[3], errorTicks[4]);
    }
    std::printf("against another sound's onsets: mean confidence %.2f over %d answers\n",
                decoyKnown > 0 ? decoyConfidence / decoyKnown : 0.0, decoyKnown);
    mumblo::bench::StopSpeech();
    return 100 * within >= 95 * kCases ? 0 : 1;
}
