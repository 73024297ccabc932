// build/mumblo-draft-eval: how well the automatic mouth follows speech whose vowels are known.
//
// Speech is synthesised by three voices of two families: espeak-ng, whose phoneme events say
// where each phoneme begins, and flite's diphone and statistical-parametric voices, whose segments
// carry their end times. A tick is labelled open when a vowel sounds during most of it. Each sound
// is written as a wave file at 22.05, 44.1 and 48 kHz, clean and with pink noise, decoded and
// drafted exactly as `mumblo-talk draft` does, and compared tick by tick with its labels; beside
// it, the mouth of runs of at least --min-run-ticks that agrees best with the labels shows what
// any draft so steadied could reach. Then recordings of people saying known words, where a
// package has put them, are drafted and their openings counted against their syllables, and a
// 60 s sound is decoded alone and decoded with its draft, side by side, then drafted alone.
//
// The texts spoken here are held out: `--fit` fits the draft's open decision on other texts of
// our own, by the same voices, and on made sounds, and prints the weights to put in
// draft/MouthDraft.cpp.
//
// Usage: mumblo-draft-eval [--open-db DB] [--min-open-ms MS] [--lead-ms MS] [--min-run-ticks N]
//                          [--quick] [--on-fit-texts | --on-check-texts] [--verbose]
//        mumblo-draft-eval --fit
//        mumblo-draft-eval --speech-wav PATH   (writes the first sentences at 175 words a minute)
// --quick evaluates at 22.05 kHz alone and leaves out the speed; --on-fit-texts speaks the texts
// the decision is fitted on instead of the held-out ones, --on-check-texts further texts that are
// neither: for choosing what the fit leaves open without tuning to the figures.

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bench/DraftFit.h"
#include "bench/SpeechFiles.h"
#include "draft/MouthDraft.h"
#include "platform/MonoWave.h"

namespace {

using mumblo::kTickMs;
using mumblo::draft::DraftSettings;

// The sentences the decision is fitted on, never evaluated on.
const char* const kFitTexts[] = {
    "The children built a tall tower of wooden blocks on the kitchen floor. When the dog ran past, "
    "it wobbled, leaned and finally crashed down with a loud bang.",
    "On Sunday my aunt makes pancakes with lemon and sugar. Nobody is allowed to talk about work "
    "at "
    "her table, and the radio always plays old songs.",
    "A small boat drifted slowly towards the harbour. The man at the oars was humming a tune, and "
    "gulls circled above him in the grey morning mist.",
    "Many animals sleep through the winter in holes under the ground. In spring they wake up "
    "hungry and thin, and they search the woods for something to eat.",
    "Mind the gap between the train and the platform. Long ago a man in a long brown coat lost "
    "his umbrella there, and he never managed to get it back.",
    "Nine lemons, eleven melons and a bunch of yellow bananas lay in the market window. Mary "
    "wanted them all, but her money would only buy a single lime.",
    "Would you like some more tea? We always wear warm woollen hats when the wind is wild, and "
    "we walk home early when the weather turns.",
    "The runner rolled along the narrow lane, where a lonely lamp lit the rain. Larry yelled "
    "hello, and the yellow roller rattled on the railway line.",
    "Grandmother remembers when the mill by the river made flour for the whole valley. Now the "
    "wheel is still, and moss grows over the mossy stones.",
    "An owl, an eagle and an ibis argued about who could fly highest. In the end the little "
    "wren, hidden on the eagle's back, won them all.",
    "Tom bought a pot of paint, a brush and a big bag of nails. By the time the kettle boiled, "
    "the garden gate looked bright and new again.",
    "Sunny mornings make me think of summer meadows, humming bees and melting ice cream. Rainy "
    "evenings mean novels, blankets and a candle or two.",
    "The lemonade stand on the corner earned eleven dollars on Monday. Anna and William counted "
    "the money twice, then bought a melon.",
    "Nobody knew why the yellow van was parked near the mill. It stayed there all week, and on "
    "Friday morning it was gone.",
    "Her grandfather mended nets by the harbour wall. His hands moved so quickly that the gulls "
    "seemed to wait and watch him.",
    "We rowed across the lake in a leaky canoe. Halfway over, Lewis noticed the water around "
    "his ankles and began to laugh.",
    "In the evening the lanes are lit by little lanterns. Men and women wander along, murmuring, "
    "while the moon rises over the rooftops.",
    "Remember, the meeting moves to Wednesday at eleven. Bring the yellow folder and any new "
    "numbers from the warehouse.",
    "A little girl in a woollen scarf was whistling a lullaby. Her brother hummed along, "
    "wrong note after wrong note.",
    "On rainy weekends we rearrange the living room. The lamp moves left, the rug moves right, "
    "and the armchair never moves at all.",
    "The mayor announced a new railway line to the valley. Many people were glad, but the "
    "farmers worried about their animals.",
    "Willow trees lean over the narrow river where we learned to swim. The water is warm in "
    "summer and very murky in winter.",
    "Manuel ran down the hill, waving a map and yelling our names. He had found the way back to "
    "the road at last.",
    "Lions and lambs will not lie down together, my mother always says, unless the lion is very "
    "well fed.",
};
// Further sentences of our own, neither fitted on nor in the figures: for choosing between
// fits, cues and settings without tuning to the held-out texts.
const char* const kCheckTexts[] = {
    "Lily kept a jar of buttons on the shelf above her bed. Some were red, some were silver, and "
    "one was shaped like a tiny anchor.",
    "The museum opens at nine, but the line starts long before that. Most people come to see the "
    "giant whale hanging from the ceiling.",
    "When the snow melted, the path along the hill turned to mud. We carried our boots home and "
    "washed them in the yard.",
    "Uncle Martin plays the violin badly but loudly. His neighbours have learned to smile and "
    "close their windows.",
    "A red kite floated over the beach all afternoon. Its string was so long that nobody could "
    "see who was holding it.",
    "Mother wrote a list of everything we needed for the journey: maps, bread, cheese, apples "
    "and a warm jumper for everyone.",
    "The library was quiet except for the ticking clock. An old man turned the pages of a "
    "newspaper, one slow minute at a time.",
    "Our football team lost the final by a single goal. Still, the whole town waited at the "
    "station to cheer them home.",
    "Ben measured the flour, cracked the eggs and melted the butter. Then he realised he had "
    "forgotten to turn on the oven.",
    "Every evening the lamplighter walked down our lane. He whistled the same little melody and "
    "never missed a single lamp.",
};
constexpr int kWordsPerMinute[] = {140, 175, 220};
constexpr int kRates[] = {22050, 44100, 48000};
constexpr double kNoiseSnrDb = 13.0;

using mumblo::bench::Speech;

// For each ms of the sound, whether a vowel sounds.
std::vector<char> VowelMs(const Speech& speech, std::size_t minimumMs) {
    const auto endMs = static_cast<int>(speech.samples.size() * 1000 / speech.rate);
    std::vector<char> vowel(std::max(minimumMs, static_cast<std::size_t>(endMs)), 0);
    for (std::size_t i = 0; i < speech.phonemes.size(); ++i) {
        if (!speech.phonemes[i].second) {
            continue;
        }
        const int from = speech.phonemes[i].first;
        const int to = i + 1 < speech.phonemes.size() ? speech.phonemes[i + 1].first : endMs;
        for (int ms = std::max(0, from); ms < std::min(to, static_cast<int>(vowel.size())); ++ms) {
            vowel[ms] = 1;
        }
    }
    return vowel;
}

// Open when a vowel sounds during more than half of each stretch of `stretchMs`.
std::vector<bool> Labels(const Speech& speech, int count, int stretchMs) {
    const std::vector<char> vowel =
        VowelMs(speech, static_cast<std::size_t>(count) * static_cast<std::size_t>(stretchMs));
    std::vector<bool> labels(static_cast<std::size_t>(count));
    for (int t = 0; t < count; ++t) {
        int sum = 0;
        for (int ms = t * stretchMs; ms < (t + 1) * stretchMs; ++ms) {
            sum += vowel[ms];
        }
        labels[t] = 2 * sum > stretchMs;
    }
    return labels;
}

// Ticks within a pause: the clean sound is silent (40 dB under its loudest tick) during the tick
// and the ticks either side.
std::vector<bool> PauseTicks(const Speech& speech, int ticks) {
    const std::size_t perTick = static_cast<std::size_t>(speech.rate) * kTickMs / 1000;
    std::vector<double> power(static_cast<std::size_t>(ticks), 0);
    for (std::size_t i = 0; i < speech.samples.size() && i / perTick < power.size(); ++i) {
        power[i / perTick] += static_cast<double>(speech.samples[i]) * speech.samples[i];
    }
    const double loudest = *std::max_element(power.begin(), power.end());
    std::vector<bool> pause(power.size());
    for (std::size_t t = 0; t < power.size(); ++t) {
        bool silent = true;
        for (std::size_t u = t == 0 ? 0 : t - 1; u <= std::min(t + 1, power.size() - 1); ++u) {
            silent = silent && power[u] < loudest * 1e-4;
        }
        pause[t] = silent;
    }
    return pause;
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

// Ticks as text, '#' open and '.' closed, for reading a mouth at a glance.
std::string TickText(const std::vector<bool>& open) {
    std::string text;
    for (const bool o : open) {
        text += o ? '#' : '.';
    }
    return text;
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
    long pauseTicks = 0, openInPauses = 0;
    long runs = 0, oneTickRuns = 0;  // of the draft, open and closed, the sound's ends left out
    long openTicks = 0, labelOpenTicks = 0;

    void add(const std::vector<bool>& draft, const std::vector<bool>& labels,
             const std::vector<bool>& pause) {
        const std::size_t n = std::min(draft.size(), labels.size());
        for (std::size_t t = 0; t < n; ++t) {
            agreeing += draft[t] == labels[t];
            openTicks += draft[t];
            labelOpenTicks += labels[t];
            pauseTicks += pause[t];
            openInPauses += pause[t] && draft[t];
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
        addRuns(draft);
    }
    void addRuns(const std::vector<bool>& draft) {
        std::size_t from = 0;
        for (std::size_t t = 1; t <= draft.size(); ++t) {
            if (t == draft.size() || draft[t] != draft[from]) {
                if (from > 0 && t < draft.size()) {
                    ++runs;
                    oneTickRuns += t - from == 1;
                }
                from = t;
            }
        }
    }
    void merge(const Score& o) {
        ticks += o.ticks;
        agreeing += o.agreeing;
        draftOpenings += o.draftOpenings;
        labelOpenings += o.labelOpenings;
        matched += o.matched;
        biasSumMs += o.biasSumMs;
        pauseTicks += o.pauseTicks;
        openInPauses += o.openInPauses;
        runs += o.runs;
        openTicks += o.openTicks;
        labelOpenTicks += o.labelOpenTicks;
        oneTickRuns += o.oneTickRuns;
    }
    double agreement() const { return ticks ? static_cast<double>(agreeing) / ticks : 0; }
    double f1() const {
        const long all = draftOpenings + labelOpenings;
        return all ? 2.0 * matched / all : 0;
    }
    double biasMs() const { return matched ? static_cast<double>(biasSumMs) / matched : 0; }
    double oneTickShare() const { return runs ? static_cast<double>(oneTickRuns) / runs : 0; }
};

// The mouth closest to `labels` (most ticks agreeing) whose open and closed runs last at least
// `minTicks`, but for those at the sound's ends: what any steadied draft can reach at best.
// With `openingCost` kKeptApartOpeningCost and runs of at least two ticks it keeps every label
// opening it can apart for at most one tick of agreement each: what such a draft can reach at best
// in opening F1. (Where runs of one tick are allowed the labels themselves are the best, and any
// bonus for an opening would only add openings of its own.)
constexpr double kKeptApartOpeningCost = -1.5;
std::vector<bool> ClosestSteady(const std::vector<bool>& labels, int minTicks,
                                double openingCost = 0) {
    constexpr double kNoShortRuns = 1e9;
    const mumblo::draft::RunCosts runs{kNoShortRuns, kNoShortRuns,
                                       [openingCost](int) { return openingCost; }};
    return mumblo::draft::LeastCostRuns(
        static_cast<int>(labels.size()), minTicks, runs,
        [&](int t, bool open) { return open != labels[static_cast<std::size_t>(t)] ? 1.0 : 0.0; });
}

// CPU time of this thread, in seconds: on a machine shared with other work, wall time mostly
// measures the waits for a processor.
double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Voice {
    const char* name;
    Speech (*speak)(const std::string& text, int wordsPerMinute);
};

const Voice kVoices[] = {
    {"espeak-ng", [](const std::string& text, int wpm) { return mumblo::bench::Speak(text, wpm); }},
    {"flite diphone",
     [](const std::string& text, int wpm) {
         return mumblo::bench::SpeakFlite(mumblo::bench::FliteVoice::Diphone, text, wpm);
     }},
    {"flite parametric",
     [](const std::string& text, int wpm) {
         return mumblo::bench::SpeakFlite(mumblo::bench::FliteVoice::Parametric, text, wpm);
     }},
};

// Openings counted against syllables over sounds of people's speech.
struct SyllableCount {
    long openings = 0, syllables = 0, sounds = 0, right = 0;  // right: one opening a syllable
    Score runs;                                               // for the one-tick runs alone

    // Counts `open`, a sound of `syllables`; its openings.
    long add(const std::vector<bool>& open, int syllables) {
        const auto count = static_cast<long>(Openings(open).size());
        openings += count;
        this->syllables += syllables;
        ++sounds;
        right += count == syllables;
        runs.addRuns(open);
        return count;
    }
    void merge(const SyllableCount& other) {
        openings += other.openings;
        syllables += other.syllables;
        sounds += other.sounds;
        right += other.right;
    }
    double perSyllable() const {
        return syllables ? static_cast<double>(openings) / static_cast<double>(syllables) : 0;
    }
};

// Recordings of people saying known words that Debian's packages install, with the syllables
// each holds.
struct Recording {
    const char* path;
    int syllables;
};
const Recording kRecordings[] = {
    {"/usr/share/sounds/alsa/Front_Center.wav", 3}, {"/usr/share/sounds/alsa/Front_Left.wav", 2},
    {"/usr/share/sounds/alsa/Front_Right.wav", 2},  {"/usr/share/sounds/alsa/Rear_Center.wav", 3},
    {"/usr/share/sounds/alsa/Rear_Left.wav", 2},    {"/usr/share/sounds/alsa/Rear_Right.wav", 2},
    {"/usr/share/sounds/alsa/Side_Left.wav", 2},    {"/usr/share/sounds/alsa/Side_Right.wav", 2},
};

// Words spoken by people, one to a file, that children's games install, with the syllables each
// holds.
struct SpokenWord {
    const char* name;  // the file's name without ".ogg"
    int syllables;
};
// ktuberling-data, one voice at about 200 Hz: "ufo", spelt out by some and said as a word by
// others, is left out.
const SpokenWord kPlaygroundWords[] = {
    {"ball", 1},
    {"bow", 1},
    {"coat", 1},
    {"ear", 1},
    {"earring", 2},
    {"egypt_arch", 1},
    {"egypt_birds", 1},
    {"egypt_boy", 1},
    {"egypt_bridge", 1},
    {"egypt_camel", 2},
    {"egypt_cart", 1},
    {"egypt_column", 2},
    {"egypt_donkey", 2},
    {"egypt_girl", 1},
    {"egypt_grass", 1},
    {"egypt_man", 1},
    {"egypt_oasis", 3},
    {"egypt_palmtree", 2},
    {"egypt_pyramid", 3},
    {"egypt_road", 1},
    {"egypt_sphynx", 1},
    {"egypt_well", 1},
    {"egypt_woman", 2},
    {"eye", 1},
    {"eyebrow", 2},
    {"flower", 2},
    {"hair", 1},
    {"hat", 1},
    {"moon_alien", 3},
    {"moon_astronaut", 3},
    {"moon_earth", 1},
    {"moon_fallingstar", 3},
    {"moon_hotel", 2},
    {"moon_monster", 2},
    {"moon_moonwalker", 3},
    {"moon_planet", 2},
    {"moon_radar", 2},
    {"moon_rocket", 2},
    {"moon_satellite", 3},
    {"moon_sign", 1},
    {"moon_star", 1},
    {"moustache", 2},
    {"mouth", 1},
    {"nose", 1},
    {"pizzeria_anchovy", 3},
    {"pizzeria_bacon", 2},
    {"pizzeria_broccolli", 3},
    {"pizzeria_cheese", 1},
    {"pizzeria_cucumber", 3},
    {"pizzeria_mushroom", 2},
    {"pizzeria_olive", 2},
    {"pizzeria_onion", 2},
    {"pizzeria_oregano", 4},
    {"pizzeria_pepper", 2},
    {"pizzeria_pepperoni", 4},
    {"pizzeria_pineapple", 3},
    {"pizzeria_salami", 3},
    {"pizzeria_tomato", 3},
    {"shoe", 1},
    {"shorts", 1},
    {"skirt", 1},
    {"spectacles", 3},
    {"stick", 1},
    {"sunglasses", 3},
    {"tie", 1},
    {"tv_bicycle", 3},
    {"tv_car", 1},
    {"tv_cyclist", 2},
    {"tv_train", 1},
    {"tv_tree", 1},
    {"umbrella", 3},
};
// klettres-data, two voices: the letters' names and short words. "ch" is said without a vowel (no
// voicing in it at all) and must not open the mouth; "th" is voiced, and whether a vowel follows
// cannot be told, so it is left out.
const SpokenWord kLettersEn[] = {
    {"alpha/A", 1},    {"alpha/B", 1},    {"alpha/C", 1},    {"alpha/D", 1},    {"alpha/E", 1},
    {"alpha/F", 1},    {"alpha/G", 1},    {"alpha/H", 1},    {"alpha/I", 1},    {"alpha/J", 1},
    {"alpha/K", 1},    {"alpha/L", 1},    {"alpha/M", 1},    {"alpha/N", 1},    {"alpha/O", 1},
    {"alpha/P", 1},    {"alpha/Q", 1},    {"alpha/R", 1},    {"alpha/S", 1},    {"alpha/T", 1},
    {"alpha/U", 1},    {"alpha/V", 1},    {"alpha/W", 3},    {"alpha/X", 1},    {"alpha/Y", 1},
    {"alpha/Z", 1},    {"syllab/aw", 1},  {"syllab/car", 1}, {"syllab/ch", 0},  {"syllab/dog", 1},
    {"syllab/fix", 1}, {"syllab/gas", 1}, {"syllab/gem", 1}, {"syllab/hot", 1}, {"syllab/jet", 1},
    {"syllab/key", 1}, {"syllab/me", 1},  {"syllab/my", 1},  {"syllab/no", 1},  {"syllab/pet", 1},
    {"syllab/saw", 1}, {"syllab/say", 1}, {"syllab/sit", 1}, {"syllab/sky", 1},
};
const SpokenWord kLettersEnGb[] = {
    {"alpha/a", 1},    {"alpha/b", 1},    {"alpha/c", 1},     {"alpha/d", 1},     {"alpha/e", 1},
    {"alpha/f", 1},    {"alpha/g", 1},    {"alpha/h", 1},     {"alpha/i", 1},     {"alpha/j", 1},
    {"alpha/k", 1},    {"alpha/l", 1},    {"alpha/m", 1},     {"alpha/n", 1},     {"alpha/o", 1},
    {"alpha/p", 1},    {"alpha/q", 1},    {"alpha/r", 1},     {"alpha/s", 1},     {"alpha/t", 1},
    {"alpha/u", 1},    {"alpha/v", 1},    {"alpha/w", 3},     {"alpha/x", 1},     {"alpha/y", 1},
    {"alpha/z", 1},    {"syllab/arm", 1}, {"syllab/ball", 1}, {"syllab/car", 1},  {"syllab/dog", 1},
    {"syllab/ear", 1}, {"syllab/fix", 1}, {"syllab/gas", 1},  {"syllab/gem", 1},  {"syllab/hot", 1},
    {"syllab/hut", 1}, {"syllab/jet", 1}, {"syllab/key", 1},  {"syllab/me", 1},   {"syllab/my", 1},
    {"syllab/no", 1},  {"syllab/or", 1},  {"syllab/pet", 1},  {"syllab/saw", 1},  {"syllab/say", 1},
    {"syllab/sit", 1}, {"syllab/sky", 1}, {"syllab/the", 1},  {"syllab/well", 1},
};
struct SpokenSet {
    const char* name;
    const char* folder;
    std::span<const SpokenWord> words;
};
const SpokenSet kSpokenSets[] = {
    {"ktuberling", "/usr/share/ktuberling/sounds/en/", kPlaygroundWords},
    {"klettres en", "/usr/share/klettres/en/", kLettersEn},
    {"klettres en_GB", "/usr/share/klettres/en_GB/", kLettersEnGb},
};

// Decodes `from` (any sound ffmpeg reads) into the mono wave file `to` with Debian's ffmpeg
// program, started without a shell; false when it cannot.
bool DecodedToWave(const std::string& from, const std::string& to) {
    const char* argv[] = {"ffmpeg",    "-nostdin",   "-loglevel", "error", "-y",
                          "-i",        from.c_str(), "-ac",       "1",     "-c:a",
                          "pcm_s16le", to.c_str(),   nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/usr/bin/ffmpeg", nullptr, nullptr, const_cast<char* const*>(argv),
                    environ) != 0) {
        return false;
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<float> Floats(const std::vector<std::int16_t>& samples) {
    std::vector<float> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        out[i] = static_cast<float>(samples[i]) / 32768.0F;
    }
    return out;
}

int Fit() {
    std::vector<mumblo::bench::FitSound> sounds;
    for (const Voice& voice : kVoices) {
        for (const int wpm : kWordsPerMinute) {
            unsigned seed = 100;
            for (const char* text : kFitTexts) {
                const Speech speech = voice.speak(text, wpm);
                if (speech.samples.empty()) {
                    std::fprintf(stderr, "%s cannot speak\n", voice.name);
                    return 1;
                }
                for (const bool noisy : {false, true}) {
                    const std::vector<std::int16_t> sound =
                        noisy ? mumblo::bench::WithPinkNoise(speech.samples, kNoiseSnrDb, seed++)
                              : speech.samples;
                    for (const int rate : {speech.rate, 48000}) {
                        mumblo::bench::FitSound fit;
                        fit.rate = rate;
                        fit.samples = Floats(
                            rate == speech.rate ? sound : Convert(sound, speech.rate, rate, 1));
                        const int steps = static_cast<int>(fit.samples.size() * 1000 / rate /
                                                           mumblo::draft::kLevelStepMs) +
                                          1;
                        fit.stepLabels = Labels(speech, steps, mumblo::draft::kLevelStepMs);
                        sounds.push_back(std::move(fit));
                    }
                }
            }
        }
    }
    // Speech seldom holds a vowel long and level; made sounds that do keep the decision from
    // taking a flat stretch for a consonant.
    for (const int rate : {22050, 48000}) {
        std::vector<mumblo::bench::FitSound> made = mumblo::bench::MadeSounds(rate, 12, 7);
        std::move(made.begin(), made.end(), std::back_inserter(sounds));
    }
    mumblo::bench::FitOpenDecision(sounds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    DraftSettings settings;
    bool verbose = false, quick = false, fit = false;
    std::span<const char* const> texts = mumblo::bench::kHeldOutTexts;
    std::string speechWav;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--quick") {
            quick = true;
        } else if (arg == "--on-fit-texts") {
            texts = std::span<const char* const>(kFitTexts);
        } else if (arg == "--on-check-texts") {
            texts = std::span<const char* const>(kCheckTexts);
        } else if (arg == "--fit") {
            fit = true;
        } else if (i + 1 < argc && arg == "--speech-wav") {
            speechWav = argv[++i];
        } else if (i + 1 < argc && arg == "--open-db") {
            settings.openDb = std::atof(argv[++i]);
        } else if (i + 1 < argc && arg == "--min-open-ms") {
            settings.minOpenMs = std::atoi(argv[++i]);
        } else if (i + 1 < argc && arg == "--lead-ms") {
            settings.leadMs = std::atoi(argv[++i]);
        } else if (i + 1 < argc && arg == "--min-run-ticks") {
            mumblo::bench::SetMinRunTicks(settings, std::atoi(argv[++i]));
        } else {
            std::fprintf(
                stderr,
                "usage: mumblo-draft-eval [--open-db DB] [--min-open-ms MS] "
                "[--lead-ms MS] [--min-run-ticks N] [--quick] [--on-fit-texts | --on-check-texts] "
                "[--verbose] | "
                "--fit | "
                "--speech-wav PATH\n");
            return 2;
        }
    }

    const int speechRate = mumblo::bench::StartSpeech();
    if (speechRate <= 0) {
        std::fprintf(stderr, "espeak-ng cannot be started\n");
        return 1;
    }
    if (!speechWav.empty()) {
        const Speech speech = mumblo::bench::Speak(mumblo::bench::kHeldOutTexts[0], 175);
        mumblo::bench::WriteWave(speechWav, speech.samples, speechRate, 1);
        return 0;
    }
    if (fit) {
        const int status = Fit();
        mumblo::bench::StopSpeech();
        return status;
    }

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("mumblo-draft-eval-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string wave = (folder / "sound.wav").string();

    std::printf("settings: --open-db %.1f --min-open-ms %d --lead-ms %d%s\n", settings.openDb,
                settings.minOpenMs, settings.leadMs,
                mumblo::bench::MinRunTicksText(settings).c_str());
    std::printf("%-16s %-4s %-5s %-6s %6s %9s %8s %8s %9s %6s %7s %11s %11s\n", "voice", "wpm",
                "noise", "rate", "ticks", "agreement", "open F1", "bias ms", "openings", "pause",
                "1-tick", "best steady", "kept apart");
    for (const Voice& voice : kVoices) {
        Score overall, steadyOverall, keptOverall;
        double lowestAgreement = 1;
        double rateSpread = 0;
        for (const int wpm : kWordsPerMinute) {
            std::vector<Speech> speeches;
            for (const char* text : texts) {
                speeches.push_back(voice.speak(text, wpm));
            }
            if (speeches.front().samples.empty()) {
                break;
            }
            for (const bool noisy : {false, true}) {
                std::vector<Score> byRate;
                for (const int rate : kRates) {
                    if (quick && rate != kRates[0]) {
                        continue;
                    }
                    Score score, steady, kept;
                    unsigned seed = 1;
                    for (const Speech& speech : speeches) {
                        const std::vector<std::int16_t> sound =
                            noisy
                                ? mumblo::bench::WithPinkNoise(speech.samples, kNoiseSnrDb, seed++)
                                : speech.samples;
                        const int channels = rate == speech.rate ? 1 : 2;
                        mumblo::bench::WriteWave(wave,
                                                 rate == speech.rate
                                                     ? sound
                                                     : Convert(sound, speech.rate, rate, channels),
                                                 rate, channels);
                        const mumblo::draft::MouthDraft draft = DraftFile(wave, settings);
                        const std::vector<bool> labels = Labels(speech, draft.ticks, kTickMs);
                        const std::vector<bool> pauses = PauseTicks(speech, draft.ticks);
                        score.add(draft.open, labels, pauses);
                        steady.add(ClosestSteady(labels, settings.minRunTicks), labels, pauses);
                        kept.add(
                            ClosestSteady(labels, settings.minRunTicks,
                                          settings.minRunTicks > 1 ? kKeptApartOpeningCost : 0),
                            labels, pauses);
                        if (verbose && rate == kRates[0]) {
                            std::printf("draft %s\nlabel %s\n", TickText(draft.open).c_str(),
                                        TickText(labels).c_str());
                        }
                    }
                    std::printf(
                        "%-16s %-4d %-5s %-6d %6ld %9.3f %8.3f %8.1f %4ld/%-4ld %6ld %6.1f%% "
                        "%5.3f %5.3f %5.3f %5.3f\n",
                        voice.name, wpm, noisy ? "pink" : "clean", rate, score.ticks,
                        score.agreement(), score.f1(), score.biasMs(), score.draftOpenings,
                        score.labelOpenings, score.openInPauses, 100 * score.oneTickShare(),
                        steady.agreement(), steady.f1(), kept.agreement(), kept.f1());
                    lowestAgreement = std::min(lowestAgreement, score.agreement());
                    overall.merge(score);
                    steadyOverall.merge(steady);
                    keptOverall.merge(kept);
                    byRate.push_back(score);
                }
                for (const Score& a : byRate) {
                    for (const Score& b : byRate) {
                        rateSpread = std::max({rateSpread, std::abs(a.agreement() - b.agreement()),
                                               std::abs(a.f1() - b.f1())});
                    }
                }
            }
        }
        if (overall.ticks == 0) {
            std::printf("%s: cannot speak here, left out\n", voice.name);
            continue;
        }
        std::printf(
            "%s, all: agreement %.3f (lowest %.3f), open F1 %.3f, bias %.1f ms, open in pauses "
            "%ld of %ld ticks, one-tick runs %.1f%%, open on %.1f%% of ticks (labels %.1f%%), "
            "largest difference between rates %.3f; best steady %.3f / %.3f, kept apart %.3f / "
            "%.3f\n",
            voice.name, overall.agreement(), lowestAgreement, overall.f1(), overall.biasMs(),
            overall.openInPauses, overall.pauseTicks, 100 * overall.oneTickShare(),
            100.0 * overall.openTicks / std::max(1L, overall.ticks),
            100.0 * overall.labelOpenTicks / std::max(1L, overall.ticks), rateSpread,
            steadyOverall.agreement(), steadyOverall.f1(), keptOverall.agreement(),
            keptOverall.f1());
    }

    // Recordings of known words: openings against syllables.
    SyllableCount recorded;
    for (const Recording& recording : kRecordings) {
        if (!std::filesystem::exists(recording.path)) {
            continue;
        }
        const mumblo::draft::MouthDraft draft = DraftFile(recording.path, settings);
        const long count = recorded.add(draft.open, recording.syllables);
        std::printf("%-42s %d syllables, %ld openings  %s\n", recording.path, recording.syllables,
                    count, TickText(draft.open).c_str());
    }
    if (recorded.syllables > 0) {
        std::printf(
            "recordings: %ld openings for %ld syllables, %.2f a syllable, one-tick runs "
            "%.1f%%\n",
            recorded.openings, recorded.syllables, recorded.perSyllable(),
            100 * recorded.runs.oneTickShare());
    }
    // Spoken words: the same count, and the words whose openings differ from their syllables,
    // set by set and all together.
    const std::string decodedWord = (folder / "word.wav").string();
    SyllableCount people;
    people.merge(recorded);
    for (const SpokenSet& set : kSpokenSets) {
        SyllableCount spoken;
        std::string differing;
        for (const SpokenWord& word : set.words) {
            const std::string path = std::string(set.folder) + word.name + ".ogg";
            if (!std::filesystem::exists(path)) {
                continue;
            }
            if (!DecodedToWave(path, decodedWord)) {
                std::printf("%s: ffmpeg cannot decode it, left out\n", path.c_str());
                continue;
            }
            const mumblo::draft::MouthDraft draft = DraftFile(decodedWord, settings);
            const long count = spoken.add(draft.open, word.syllables);
            if (count != word.syllables || verbose) {
                differing += "  " + std::string(word.name) + " (" + std::to_string(word.syllables) +
                             " syllables, " + std::to_string(count) + " openings) " +
                             TickText(draft.open) + "\n";
            }
        }
        if (spoken.syllables > 0) {
            std::printf(
                "spoken words, %s: %ld openings for %ld syllables, %.2f a syllable; %ld of %ld "
                "words open once a syllable; one-tick runs %.1f%%\n%s",
                set.name, spoken.openings, spoken.syllables, spoken.perSyllable(), spoken.right,
                spoken.sounds, 100 * spoken.runs.oneTickShare(), differing.c_str());
        }
        people.merge(spoken);
    }
    if (people.syllables > 0) {
        std::printf(
            "people's speech, all: %ld openings for %ld syllables, %.2f a syllable; %ld of %ld "
            "sounds open once a syllable\n",
            people.openings, people.syllables, people.perSyllable(), people.right, people.sounds);
    }
    if (quick) {
        std::filesystem::remove_all(folder);
        mumblo::bench::StopSpeech();
        return 0;
    }
    // Speed: a 60 s sound at 48 kHz, stereo, decoded alone and decoded with its draft.
    std::vector<std::int16_t> minute;
    while (minute.size() < static_cast<std::size_t>(speechRate) * 60) {
        const Speech speech = mumblo::bench::Speak(
            mumblo::bench::kHeldOutTexts[minute.size() % mumblo::bench::kHeldOutTexts.size()], 175);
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
    // The draft's two parts on the same sound, decoded once: filtering the pieces as they come,
    // and deciding the ticks at the end.
    std::vector<float> mono;
    int monoRate = 0;
    (void)mumblo::DecodeMonoWave(
        wave, [&](int rate) { monoRate = rate; },
        [&](std::span<const float> piece) {
            mono.insert(mono.end(), piece.begin(), piece.end());
            return true;
        });
    std::vector<double> pushTimes, finishTimes;
    constexpr std::size_t kPiece = 4096;
    for (int run = 0; run < 7; ++run) {
        double start = CpuSeconds();
        mumblo::draft::MouthDrafter drafter(monoRate, settings);
        for (std::size_t i = 0; i < mono.size(); i += kPiece) {
            drafter.push(
                std::span<const float>(mono).subspan(i, std::min(kPiece, mono.size() - i)));
        }
        pushTimes.push_back(CpuSeconds() - start);
        start = CpuSeconds();
        const auto draft = drafter.finish();
        finishTimes.push_back(CpuSeconds() - start);
        if (draft.ticks == 0) {
            std::printf("-");
        }
    }
    std::sort(pushTimes.begin(), pushTimes.end());
    std::sort(finishTimes.begin(), finishTimes.end());
    std::printf(
        "drafting alone, the same sound decoded to mono beforehand: filtering %.1f ms (%.1f-%.1f), "
        "deciding %.1f ms (%.1f-%.1f)\n",
        pushTimes[3] * 1000, pushTimes[0] * 1000, pushTimes[6] * 1000, finishTimes[3] * 1000,
        finishTimes[0] * 1000, finishTimes[6] * 1000);
    std::filesystem::remove_all(folder);
    mumblo::bench::StopSpeech();
    return 0;
}
