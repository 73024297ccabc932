// build/mumblo-draft-eval: how well the automatic mouth follows speech whose vowels are known.
//
// Speech is synthesised with espeak-ng, whose phoneme events say where each phoneme begins in the
// sound; a tick is labelled open when a vowel sounds during most of it. Each sound is written as
// a wave file at 22.05, 44.1 and 48 kHz, clean and with pink noise, decoded and drafted exactly as
// `mumblo-talk draft` does, and compared tick by tick with its labels. Then a 60 s sound is
// decoded alone and decoded with its draft, side by side.
//
// Usage: mumblo-draft-eval [--open-db DB] [--min-open-ms MS] [--lead-ms MS] [--verbose]
//        mumblo-draft-eval --speech-wav PATH   (writes the first sentences at 175 words a minute)

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/SpeechFiles.h"
#include "draft/MouthDraft.h"
#include "platform/MonoWave.h"

namespace {

using mumblo::kTickMs;
using mumblo::draft::DraftSettings;

// Sentences of our own, a few to a sound, so that the sounds hold pauses between sentences as
// well as the short gaps between words.
const char* const kTexts[] = {
    "Every morning the baker opens her little shop before the sun comes up. She sells warm bread "
    "to the early workers. By noon the shelves are almost empty.",
    "My brother never remembers where he puts his keys. Yesterday we found them in the fridge, "
    "next to a bottle of milk. He laughed and said it was a perfectly safe place.",
    "The old lighthouse stands alone on the rocky island. Nobody has lived there for many years, "
    "but on stormy nights some fishermen still see a light in the window.",
    "Please remember to water the tomatoes while I am away. The seeds on the windowsill need only "
    "a little water, and the cat gets one spoon of food at six.",
    "Our train was late again, so we walked along the river instead. The water was calm, a heron "
    "stood very still, and we forgot all about the timetable.",
};
constexpr int kWordsPerMinute[] = {140, 175, 220};
constexpr int kRates[] = {22050, 44100, 48000};
constexpr double kNoiseSnrDb = 13.0;

using mumblo::bench::Speech;

// Open when a vowel sounds during more than half of the tick.
std::vector<bool> Labels(const Speech& speech, int ticks) {
    std::vector<int> vowelMs(static_cast<std::size_t>(ticks) * kTickMs, 0);
    const int endMs = static_cast<int>(speech.samples.size() * 1000 / speech.rate);
    for (std::size_t i = 0; i < speech.phonemes.size(); ++i) {
        if (!speech.phonemes[i].second) {
            continue;
        }
        const int from = speech.phonemes[i].first;
        const int to = i + 1 < speech.phonemes.size() ? speech.phonemes[i + 1].first : endMs;
        for (int ms = std::max(0, from); ms < std::min(to, static_cast<int>(vowelMs.size()));
             ++ms) {
            vowelMs[ms] = 1;
        }
    }
    std::vector<bool> labels(static_cast<std::size_t>(ticks));
    for (int t = 0; t < ticks; ++t) {
        int sum = 0;
        for (int ms = t * kTickMs; ms < (t + 1) * kTickMs; ++ms) {
            sum += vowelMs[ms];
        }
        labels[t] = 2 * sum > kTickMs;
    }
    return labels;
}

// Pink noise (a -3 dB per octave spectrum) from white noise through a sum of first-order filters.
std::vector<double> PinkNoise(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> white(0.0, 1.0);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    std::vector<double> out(count);
    for (auto& value : out) {
        const double w = white(random);
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        value = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        b6 = w * 0.115926;
    }
    return out;
}

std::vector<std::int16_t> WithNoise(const std::vector<std::int16_t>& clean, double snrDb,
                                    unsigned seed) {
    double speechPower = 0;
    for (const auto s : clean) {
        speechPower += static_cast<double>(s) * s;
    }
    speechPower /= static_cast<double>(clean.size());
    const std::vector<double> noise = PinkNoise(clean.size(), seed);
    double noisePower = 0;
    for (const double n : noise) {
        noisePower += n * n;
    }
    noisePower /= static_cast<double>(noise.size());
    const double gain = std::sqrt(speechPower / noisePower / std::pow(10.0, snrDb / 10));
    std::vector<std::int16_t> out(clean.size());
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const double v = clean[i] + gain * noise[i];
        out[i] = static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
    }
    return out;
}

// The sound at another rate with `channels` equal channels, through SDL's converter.
std::vector<std::int16_t> Convert(const std::vector<std::int16_t>& mono, int from, int to,
                                  int channels) {
    SDL_AudioStream* stream =
        SDL_NewAudioStream(AUDIO_S16SYS, 1, from, AUDIO_S16SYS, static_cast<Uint8>(channels), to);
    SDL_AudioStreamPut(stream, mono.data(), static_cast<int>(mono.size() * 2));
    SDL_AudioStreamFlush(stream);
    std::vector<std::int16_t> out(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream)) / 2);
    SDL_AudioStreamGet(stream, out.data(), static_cast<int>(out.size() * 2));
    SDL_FreeAudioStream(stream);
    return out;
}

mumblo::draft::MouthDraft DraftFile(const std::string& path, const DraftSettings& settings) {
    std::unique_ptr<mumblo::draft::MouthDrafter> drafter;
    const mumblo::Result<> decoded = mumblo::DecodeMonoWave(
        path,
        [&](int rate) { drafter = std::make_unique<mumblo::draft::MouthDrafter>(rate, settings); },
        [&](std::span<const float> piece) {
            drafter->push(piece);
            return true;
        });
    if (!decoded.ok()) {
        std::fprintf(stderr, "%s\n", decoded.error().c_str());
        std::exit(1);
    }
    return drafter->finish();
}

std::vector<int> Openings(const std::vector<bool>& open) {
    std::vector<int> ticks;
    for (std::size_t t = 0; t < open.size(); ++t) {
        if (open[t] && (t == 0 || !open[t - 1])) {
            ticks.push_back(static_cast<int>(t));
        }
    }
    return ticks;
}

struct Score {
    long ticks = 0, agreeing = 0;
    long draftOpenings = 0, labelOpenings = 0, matched = 0;
    long biasSumMs = 0;

    void add(const std::vector<bool>& draft, const std::vector<bool>& labels) {
        const std::size_t n = std::min(draft.size(), labels.size());
        for (std::size_t t = 0; t < n; ++t) {
            agreeing += draft[t] == labels[t];
        }
        ticks += static_cast<long>(n);
        const std::vector<int> d = Openings(draft), l = Openings(labels);
        draftOpenings += static_cast<long>(d.size());
        labelOpenings += static_cast<long>(l.size());
        // One to one within +-1 tick; in time order, each label opening takes the earliest draft
        // opening still free and in reach, which matches as many as any pairing can.
        std::size_t next = 0;
        for (const int label : l) {
            while (next < d.size() && d[next] < label - 1) {
                ++next;
            }
            if (next < d.size() && d[next] <= label + 1) {
                ++matched;
                biasSumMs += (d[next] - label) * kTickMs;
                ++next;
            }
        }
    }
    double agreement() const { return ticks ? static_cast<double>(agreeing) / ticks : 0; }
    double f1() const {
        const long all = draftOpenings + labelOpenings;
        return all ? 2.0 * matched / all : 0;
    }
    double biasMs() const { return matched ? static_cast<double>(biasSumMs) / matched : 0; }
};

// CPU time of this thread, in seconds: on a machine shared with other work, wall time mostly
// measures the waits for a processor.
double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    DraftSettings settings;
    bool verbose = false;
    std::string speechWav;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--verbose") {
            verbose = true;
        } else if (i + 1 < argc && arg == "--speech-wav") {
            speechWav = argv[++i];
        } else if (i + 1 < argc && arg == "--open-db") {
            settings.openDb = std::atof(argv[++i]);
        } else if (i + 1 < argc && arg == "--min-open-ms") {
            settings.minOpenMs = std::atoi(argv[++i]);
        } else if (i + 1 < argc && arg == "--lead-ms") {
            settings.leadMs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: mumblo-draft-eval [--open-db DB] [--min-open-ms MS] "
                         "[--lead-ms MS] [--verbose] | --speech-wav PATH\n");
            return 2;
        }
    }

    const int speechRate = mumblo::bench::StartSpeech();
    if (speechRate <= 0) {
        std::fprintf(stderr, "espeak-ng cannot be started\n");
        return 1;
    }
    if (!speechWav.empty()) {
        const Speech speech = mumblo::bench::Speak(kTexts[0], 175);
        mumblo::bench::WriteWave(speechWav, speech.samples, speechRate, 1);
        return 0;
    }

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("mumblo-draft-eval-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string wave = (folder / "sound.wav").string();

    std::printf("settings: --open-db %.1f --min-open-ms %d --lead-ms %d\n", settings.openDb,
                settings.minOpenMs, settings.leadMs);
    std::printf("%-5s %-6s %-7s %6s %9s %8s %8s %9s\n", "wpm", "noise", "rate", "ticks",
                "agreement", "open F1", "bias ms", "openings");
    std::map<std::pair<int, bool>, std::vector<Score>> byCondition;
    Score overall;
    double lowestAgreement = 1;
    for (const int wpm : kWordsPerMinute) {
        std::vector<Speech> speeches;
        for (const char* text : kTexts) {
            speeches.push_back(mumblo::bench::Speak(text, wpm));
        }
        for (const bool noisy : {false, true}) {
            for (const int rate : kRates) {
                Score score;
                unsigned seed = 1;
                for (const Speech& speech : speeches) {
                    const std::vector<std::int16_t> sound =
                        noisy ? WithNoise(speech.samples, kNoiseSnrDb, seed++) : speech.samples;
                    const int channels = rate == speechRate ? 1 : 2;
                    mumblo::bench::WriteWave(
                        wave,
                        rate == speechRate ? sound : Convert(sound, speechRate, rate, channels),
                        rate, channels);
                    const mumblo::draft::MouthDraft draft = DraftFile(wave, settings);
                    const std::vector<bool> labels = Labels(speech, draft.ticks);
                    score.add(draft.open, labels);
                    if (verbose && rate == speechRate) {
                        std::string d, l;
                        for (int t = 0; t < draft.ticks; ++t) {
                            d += draft.open[t] ? '#' : '.';
                            l += labels[t] ? '#' : '.';
                        }
                        std::printf("draft %s\nlabel %s\n", d.c_str(), l.c_str());
                    }
                }
                std::printf("%-5d %-6s %-7d %6ld %9.3f %8.3f %8.1f %4ld/%-4ld\n", wpm,
                            noisy ? "pink" : "clean", rate, score.ticks, score.agreement(),
                            score.f1(), score.biasMs(), score.draftOpenings, score.labelOpenings);
                byCondition[{wpm, noisy}].push_back(score);
                lowestAgreement = std::min(lowestAgreement, score.agreement());
                overall.ticks += score.ticks;
                overall.agreeing += score.agreeing;
                overall.draftOpenings += score.draftOpenings;
                overall.labelOpenings += score.labelOpenings;
                overall.matched += score.matched;
                overall.biasSumMs += score.biasSumMs;
            }
        }
    }
    double rateSpread = 0;
    for (const auto& [condition, scores] : byCondition) {
        for (const Score& a : scores) {
            for (const Score& b : scores) {
                rateSpread = std::max({rateSpread, std::abs(a.agreement() - b.agreement()),
                                       std::abs(a.f1() - b.f1())});
            }
        }
    }
    std::printf(
        "all: agreement %.3f (lowest %.3f), open F1 %.3f, bias %.1f ms, "
        "largest difference between rates %.3f\n",
        overall.agreement(), lowestAgreement, overall.f1(), overall.biasMs(), rateSpread);

    // Speed: a 60 s sound at 48 kHz, stereo, decoded alone and decoded with its draft.
    std::vector<std::int16_t> minute;
    while (minute.size() < static_cast<std::size_t>(speechRate) * 60) {
        const Speech speech = mumblo::bench::Speak(kTexts[minute.size() % 5], 175);
        minute.insert(minute.end(), speech.samples.begin(), speech.samples.end());
    }
    minute.resize(static_cast<std::size_t>(speechRate) * 60);
    mumblo::bench::WriteWave(wave, Convert(minute, speechRate, 48000, 2), 48000, 2);
    std::vector<double> decodeTimes, draftTimes;
    for (int run = 0; run < 7; ++run) {
        double start = CpuSeconds();
        double sink = 0;
        (void)mumblo::DecodeMonoWave(
            wave, [](int) {},
            [&](std::span<const float> piece) {
                sink += piece[0];
                return true;
            });
        decodeTimes.push_back(CpuSeconds() - start);
        start = CpuSeconds();
        const auto draft = DraftFile(wave, settings);
        draftTimes.push_back(CpuSeconds() - start);
        if (sink == 12345.0 || draft.ticks == 0) {
            std::printf("-");
        }
    }
    std::sort(decodeTimes.begin(), decodeTimes.end());
    std::sort(draftTimes.begin(), draftTimes.end());
    std::printf(
        "60 s sound, 48 kHz stereo, CPU time of 7 runs, median (min-max): decode %.1f ms "
        "(%.1f-%.1f), decode and draft %.1f ms (%.1f-%.1f), ratio %.2f\n",
        decodeTimes[3] * 1000, decodeTimes[0] * 1000, decodeTimes[6] * 1000, draftTimes[3] * 1000,
        draftTimes[0] * 1000, draftTimes[6] * 1000, draftTimes[3] / decodeTimes[3]);
    std::filesystem::remove_all(folder);
    mumblo::bench::StopSpeech();
    return 0;
}
