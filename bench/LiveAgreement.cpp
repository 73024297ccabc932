// build/mumblo-live-eval: how far the live mouth, decided while the sound comes in, agrees with
// the draft made afterwards of the same whole sound, and what it costs per tick.
//
// Speech is synthesised by espeak-ng and by flite's two voices at three speaking rates, made into
// takes of a few sentences at a capture rate (48 kHz), clean and with pink noise as a room and a
// microphone add it, and pushed into the live mouth in pieces of one capture buffer. Each take's
// agreement is the share of ticks on which the live decision equals the offline draft's; the
// figures are the mean, the spread (standard deviation) and the worst take of each voice and
// rate. The cost is the processor time of the pushes, per tick decided, and the longest push.
//
// Usage: mumblo-live-eval [--quick]      (--quick: espeak-ng alone, clean)

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bench/SpeechFiles.h"
#include "draft/LiveMouth.h"
#include "draft/MouthDraft.h"

namespace {

using mumblo::bench::Speech;

// Sentences of our own (not those the draft's decision was fitted on), two to a take.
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
    "Could you hold the door for a moment? I have three heavy boxes of books, a lamp and a plant "
    "that my neighbour gave me, and nowhere to put them down.",
};
constexpr int kWordsPerMinute[] = {140, 175, 220};
constexpr int kCaptureRate = 48000;
constexpr int kBufferFrames = 1024;  // a capture device's usual buffer
constexpr double kNoiseSnrDb = 20.0;
constexpr int kLeadInMs = 400;  // silence before the voice, as after a countdown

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

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::vector<std::int16_t> Convert(const std::vector<std::int16_t>& mono, int from, int to) {
    SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16SYS, 1, from, AUDIO_S16SYS, 1, to);
    SDL_AudioStreamPut(stream, mono.data(), static_cast<int>(mono.size() * 2));
    SDL_AudioStreamFlush(stream);
    std::vector<std::int16_t> out(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream)) / 2);
    SDL_AudioStreamGet(stream, out.data(), static_cast<int>(out.size() * 2));
    SDL_FreeAudioStream(stream);
    return out;
}

// Pink noise under the voice at `snrDb` below its mean power; the same seed gives the same noise.
std::vector<float> Take(const std::vector<std::int16_t>& voice, double snrDb, unsigned seed) {
    std::vector<float> out(voice.size());
    double power = 0;
    for (std::size_t i = 0; i < voice.size(); ++i) {
        out[i] = static_cast<float>(voice[i]) / 32768.0F;
        power += static_cast<double>(out[i]) * out[i];
    }
    power /= static_cast<double>(std::max<std::size_t>(1, voice.size()));
    if (snrDb < 100) {
        std::mt19937 random(seed);
        std::normal_distribution<double> white(0.0, 1.0);
        std::vector<double> noise(voice.size());
        double b[7] = {}, noisePower = 0;
        for (double& n : noise) {
            const double w = white(random);
            b[0] = 0.99886 * b[0] + w * 0.0555179;
            b[1] = 0.99332 * b[1] + w * 0.0750759;
            b[2] = 0.96900 * b[2] + w * 0.1538520;
            b[3] = 0.86650 * b[3] + w * 0.3104856;
            b[4] = 0.55000 * b[4] + w * 0.5329522;
            b[5] = -0.7616 * b[5] - w * 0.0168980;
            n = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
            b[6] = w * 0.115926;
            noisePower += n * n;
        }
        noisePower /= static_cast<double>(noise.size());
        const double gain = std::sqrt(power / noisePower / std::pow(10.0, snrDb / 10));
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = std::clamp(static_cast<float>(out[i] + gain * noise[i]), -1.0F, 1.0F);
        }
    }
    return out;
}

struct Outcome {
    double agreement = 0;
    int ticks = 0;
    double cpuPerTickUs = 0;
    double longestPushUs = 0;
};

Outcome Measure(const std::vector<float>& take, int rate) {
    mumblo::draft::LiveMouth live(rate);
    Outcome outcome;
    const double began = CpuSeconds();
    for (std::size_t at = 0; at < take.size(); at += kBufferFrames) {
        const auto piece =
            std::span(take).subspan(at, std::min<std::size_t>(kBufferFrames, take.size() - at));
        const auto start = std::chrono::steady_clock::now();
        live.push(piece);
        const std::chrono::duration<double, std::micro> spent =
            std::chrono::steady_clock::now() - start;
        outcome.longestPushUs = std::max(outcome.longestPushUs, spent.count());
    }
    const double cpu = CpuSeconds() - began;
    mumblo::draft::MouthDrafter offline(rate);
    offline.push(take);
    const mumblo::draft::MouthDraft draft = offline.finish();
    const int ticks = std::min(live.ticksDecided(), draft.ticks);
    int same = 0;
    for (int t = 1; t <= ticks; ++t) {
        same += live.tickOpen(t) == draft.open[static_cast<std::size_t>(t - 1)] ? 1 : 0;
    }
    outcome.ticks = ticks;
    outcome.agreement = ticks > 0 ? static_cast<double>(same) / ticks : 1;
    outcome.cpuPerTickUs = cpu * 1e6 / std::max(1, live.ticksDecided());
    return outcome;
}

struct Spread {
    double mean = 0, sd = 0, worst = 1;
};
Spread SpreadOf(const std::vector<double>& values) {
    Spread s;
    for (const double v : values) {
        s.mean += v;
        s.worst = std::min(s.worst, v);
    }
    s.mean /= static_cast<double>(values.size());
    for (const double v : values) {
        s.sd += (v - s.mean) * (v - s.mean);
    }
    s.sd = std::sqrt(s.sd / static_cast<double>(std::max<std::size_t>(1, values.size() - 1)));
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    if (mumblo::bench::StartSpeech() == 0) {
        std::fprintf(stderr, "espeak-ng cannot start\n");
        return 1;
    }
    std::printf(
        "Live mouth (lookahead %d ms) against the offline draft of the same take, %d Hz, "
        "pushed %d frames at a time\n",
        mumblo::draft::LiveMouth::kLookaheadMs, kCaptureRate, kBufferFrames);
    std::printf("%-17s %5s %6s  %6s %6s %6s  %6s %6s %6s\n", "voice", "wpm", "noise", "mean", "sd",
                "worst", "ticks", "us/tick", "max us");
    std::vector<double> all, allCost;
    double longest = 0;
    const double noises[] = {1000, kNoiseSnrDb};
    for (const Voice& voice : kVoices) {
        if (quick && &voice != &kVoices[0]) {
            break;
        }
        for (const int wpm : kWordsPerMinute) {
            for (const double snr : noises) {
                if (quick && snr < 100) {
                    continue;
                }
                std::vector<double> agreements;
                int ticks = 0;
                double cost = 0, longestHere = 0;
                const std::size_t texts = std::size(kTexts);
                for (std::size_t i = 0; i < texts; i += 2) {
                    const Speech a = voice.speak(kTexts[i], wpm);
                    const Speech b = voice.speak(kTexts[i + 1], wpm);
                    if (a.samples.empty() || b.samples.empty()) {
                        break;
                    }
                    std::vector<std::int16_t> joined(
                        static_cast<std::size_t>(a.rate) * kLeadInMs / 1000, 0);
                    joined.insert(joined.end(), a.samples.begin(), a.samples.end());
                    joined.insert(joined.end(), static_cast<std::size_t>(a.rate) * 3 / 10, 0);
                    joined.insert(joined.end(), b.samples.begin(), b.samples.end());
                    const std::vector<float> take = Take(Convert(joined, a.rate, kCaptureRate), snr,
                                                         static_cast<unsigned>(i + 1));
                    const Outcome o = Measure(take, kCaptureRate);
                    agreements.push_back(o.agreement);
                    all.push_back(o.agreement);
                    allCost.push_back(o.cpuPerTickUs);
                    ticks += o.ticks;
                    cost += o.cpuPerTickUs;
                    longestHere = std::max(longestHere, o.longestPushUs);
                }
                if (agreements.empty()) {
                    std::printf("%-17s (no speech: the voice is missing)\n", voice.name);
                    break;
                }
                const Spread s = SpreadOf(agreements);
                longest = std::max(longest, longestHere);
                std::printf("%-17s %5d %6s  %6.3f %6.3f %6.3f  %6d %7.0f %6.0f\n", voice.name, wpm,
                            snr < 100 ? "20 dB" : "clean", s.mean, s.sd, s.worst, ticks,
                            cost / static_cast<double>(agreements.size()), longestHere);
            }
        }
    }
    const Spread s = SpreadOf(all);
    const Spread c = SpreadOf(allCost);
    std::printf(
        "All %zu takes: agreement %.3f (sd %.3f, worst %.3f); %.0f us of processor a tick "
        "(sd %.0f); longest push %.0f us\n",
        all.size(), s.mean, s.sd, s.worst, c.mean, c.sd, longest);
    mumblo::bench::StopSpeech();
    return s.mean >= 0.85 ? 0 : 1;
}
