// build/mumblo-live-eval: how far the live mouth, decided while the sound comes in, agrees with
// the draft made afterwards of the same whole sound, and what it costs per tick.
//
// Speech is synthesised by espeak-ng and by flite's two voices at three speaking rates, made into
// takes of a few sentences at a capture rate (48 kHz), clean and with pink noise as a room and a
// microphone add it, and pushed into the live mouth in pieces of one capture buffer. Each take's
// agreement is the share of ticks on which the live decision equals the offline draft's; the
// figures are the mean, the spread (standard deviation) and the worst take of each voice and
// rate. The cost is the processor time of the pushes, per tick decided, and the 99th percentile
// of one push's wall time. A one-minute take (the longest) is measured alone, its cost in its last
// ten seconds, where the detector looks back furthest. Then one take goes the whole way a voice
// goes: written as a raw file, read by SDL's disk capture driver at a real device's pace through
// SdlSoundCapture into a VoiceTake, whose live track is compared with its default (drafted) track.
//
// Usage: mumblo-live-eval [--quick]      (--quick: espeak-ng alone, clean, and no driver run)

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bench/SpeechFiles.h"
#include "draft/LiveMouth.h"
#include "draft/MouthDraft.h"
#include "platform/SdlSoundCapture.h"
#include "voice/TakeRecording.h"
#include "voice/VoiceTake.h"

namespace {

using mumblo::kTickMs;
using mumblo::bench::Speech;

// What the takes say, two sentences to a take: the evaluations' held-out sentences (the draft's
// decision is fitted on none of them) and one more of our own, so that they pair up.
const std::vector<const char*> kTexts = [] {
    std::vector<const char*> texts(mumblo::bench::kHeldOutTexts.begin(),
                                   mumblo::bench::kHeldOutTexts.end());
    texts.push_back(
        "Could you hold the door for a moment? I have three heavy boxes of books, a lamp and a "
        "plant that my neighbour gave me, and nowhere to put them down.");
    return texts;
}();
constexpr int kWordsPerMinute[] = {140, 175, 220};
constexpr int kCaptureRate = 48000;
constexpr int kBufferFrames = 512;  // SdlSoundCapture's device buffer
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
        const std::vector<double> noise = mumblo::bench::PinkNoise(voice.size(), seed);
        double noisePower = 0;
        for (const double n : noise) {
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
    double cpuPerTickUs = 0;     // over the whole take, or its last `lastSeconds`
    double nowCpuPerTickUs = 0;  // of openNow() asked after every push, as above
    std::vector<double> pushUs;  // wall time of each push timed
    // For each opening of the offline draft that the live mouth shows too (open within a tick of
    // it): how long after the vowel's onset in the sound the live mouth had it open, counted in
    // sound (ms), when the sound comes in pieces of kBufferFrames; and the openings it misses.
    std::vector<double> openingLatencyMs;
    int missedOpenings = 0;
    // The same for what LiveMouth::openNow() shows, and the share of pieces after which it
    // equals the offline draft at the newest sound.
    std::vector<double> nowLatencyMs;
    int nowMissed = 0;
    double nowAgreement = 0;
    double decidedNowAgreement = 0;  // the same for the latest decided tick's mouth
};

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

Outcome Measure(const std::vector<float>& take, int rate, int lastSeconds = 0) {
    mumblo::draft::LiveMouth live(rate);
    Outcome outcome;
    const std::size_t lastSamples = static_cast<std::size_t>(lastSeconds) * rate;
    const std::size_t timedFrom =
        lastSeconds > 0 ? take.size() - std::min(take.size(), lastSamples) : 0;
    double cpu = 0, nowCpu = 0;
    int timedTicks = 0;
    std::vector<double> decidedAtMs;           // per tick decided, the sound heard by then
    std::vector<std::pair<double, bool>> now;  // openNow() after each piece, by the sound heard
    std::vector<bool> decidedShown;            // after each piece, the latest decided tick's mouth
    for (std::size_t at = 0; at < take.size(); at += kBufferFrames) {
        const auto piece =
            std::span(take).subspan(at, std::min<std::size_t>(kBufferFrames, take.size() - at));
        const int before = live.ticksDecided();
        const double cpuBefore = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        live.push(piece);
        const std::chrono::duration<double, std::micro> spent =
            std::chrono::steady_clock::now() - start;
        const double cpuAfter = CpuSeconds();
        decidedAtMs.resize(static_cast<std::size_t>(live.ticksDecided()),
                           static_cast<double>(at + piece.size()) * 1000 / rate);
        now.emplace_back(static_cast<double>(at + piece.size()) * 1000 / rate, live.openNow());
        decidedShown.push_back(live.ticksDecided() > 0 && live.tickOpen(live.ticksDecided()));
        if (at >= timedFrom) {
            cpu += cpuAfter - cpuBefore;
            nowCpu += CpuSeconds() - cpuAfter;
            timedTicks += live.ticksDecided() - before;
            outcome.pushUs.push_back(spent.count());
        }
    }
    mumblo::draft::MouthDrafter offline(rate);
    offline.push(take);
    const mumblo::draft::MouthDraft draft = offline.finish();
    const int ticks = std::min(live.ticksDecided(), draft.ticks);
    int same = 0;
    for (int t = 1; t <= ticks; ++t) {
        same += live.tickOpen(t) == draft.open[static_cast<std::size_t>(t - 1)] ? 1 : 0;
    }
    std::size_t opening = 0;
    for (int t = 1; t <= ticks; ++t) {
        const auto at = static_cast<std::size_t>(t - 1);
        if (!draft.open[at] || (t > 1 && draft.open[at - 1])) {
            continue;
        }
        const double onsetMs = draft.onsetsMs[opening++];
        int shown = 0;
        for (int u = std::max(1, t - 1); u <= std::min(ticks, t + 1) && shown == 0; ++u) {
            shown = live.tickOpen(u) ? u : 0;
        }
        if (shown == 0) {
            ++outcome.missedOpenings;
        } else {
            outcome.openingLatencyMs.push_back(decidedAtMs[static_cast<std::size_t>(shown - 1)] -
                                               onsetMs);
        }
        // openNow(): the first piece from a tick before the opening to a tick after it.
        double nowAt = -1;
        for (const auto& [heardMs, open] : now) {
            if (open && heardMs > (t - 2) * kTickMs && heardMs <= (t + 1) * kTickMs + 20) {
                nowAt = heardMs;
                break;
            }
        }
        if (nowAt < 0) {
            ++outcome.nowMissed;
        } else {
            outcome.nowLatencyMs.push_back(nowAt - onsetMs);
        }
    }
    int nowSame = 0, decidedSame = 0;
    for (std::size_t i = 0; i < now.size(); ++i) {
        const auto tick = static_cast<std::size_t>(std::ceil(now[i].first / kTickMs));
        if (tick >= 1 && tick <= draft.open.size()) {
            nowSame += draft.open[tick - 1] == now[i].second ? 1 : 0;
            decidedSame += draft.open[tick - 1] == decidedShown[i] ? 1 : 0;
        }
    }
    outcome.nowAgreement = static_cast<double>(nowSame) / static_cast<double>(now.size());
    outcome.decidedNowAgreement =
        static_cast<double>(decidedSame) / static_cast<double>(now.size());
    outcome.ticks = ticks;
    outcome.agreement = ticks > 0 ? static_cast<double>(same) / ticks : 1;
    outcome.cpuPerTickUs = cpu * 1e6 / std::max(1, timedTicks);
    outcome.nowCpuPerTickUs = nowCpu * 1e6 / std::max(1, timedTicks);
    return outcome;
}

// The take `voice` (at kCaptureRate) fed through SDL's disk capture driver into a VoiceTake: the
// share of ticks on which its live track and its default track agree, and whether the kept sound
// begins with what was fed, exactly.
void ThroughTheDriver(const std::vector<std::int16_t>& voice) {
    const std::string raw = "/tmp/mumblo-live-eval-" + std::to_string(getpid()) + ".raw";
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(voice.data()),
               static_cast<std::streamsize>(voice.size() * sizeof(std::int16_t)));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", raw.c_str(), 1);
    mumblo::SdlSoundCapture capture;
    if (const mumblo::Result<> started = capture.start("", kCaptureRate); !started.ok()) {
        std::printf("Through SDL's disk capture driver: %s\n", started.error().c_str());
        std::remove(raw.c_str());
        return;
    }
    mumblo::voice::VoiceTake take(capture.rate(), 1);
    const auto began = std::chrono::steady_clock::now();
    (void)mumblo::voice::RecordTake(capture, take, static_cast<std::int64_t>(voice.size()),
                                    [] { return true; });
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    std::remove(raw.c_str());
    const mumblo::Track live = take.liveTrack();
    const mumblo::Track drafted = take.draftTrack();
    const std::size_t ticks = std::min(live.size(), drafted.size());
    int same = 0;
    for (std::size_t t = 0; t < ticks; ++t) {
        same += live[t].picture == drafted[t].picture ? 1 : 0;
    }
    const bool exact = take.sound() == voice;
    std::printf(
        "Through SDL's disk capture driver (%d-frame buffer, %.1f s of sound in %.1f s): "
        "live against drafted track %.3f over %zu ticks; the kept sound %s what was fed\n",
        capture.bufferFrames(), static_cast<double>(voice.size()) / kCaptureRate, took.count(),
        static_cast<double>(same) / static_cast<double>(ticks), ticks,
        exact ? "is exactly" : "differs from");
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
                "worst", "ticks", "us/tick", "p99 us");
    std::vector<double> all, allCost, allPushes, allLatencies, nowLatencies, nowAgreements;
    std::vector<double> decidedNowAgreements;
    int missed = 0, nowMissed = 0;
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
                double cost = 0;
                std::vector<double> pushes;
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
                    pushes.insert(pushes.end(), o.pushUs.begin(), o.pushUs.end());
                    allPushes.insert(allPushes.end(), o.pushUs.begin(), o.pushUs.end());
                    allLatencies.insert(allLatencies.end(), o.openingLatencyMs.begin(),
                                        o.openingLatencyMs.end());
                    missed += o.missedOpenings;
                    nowLatencies.insert(nowLatencies.end(), o.nowLatencyMs.begin(),
                                        o.nowLatencyMs.end());
                    nowMissed += o.nowMissed;
                    nowAgreements.push_back(o.nowAgreement);
                    decidedNowAgreements.push_back(o.decidedNowAgreement);
                }
                if (agreements.empty()) {
                    std::printf("%-17s (no speech: the voice is missing)\n", voice.name);
                    break;
                }
                const Spread s = SpreadOf(agreements);
                std::printf("%-17s %5d %6s  %6.3f %6.3f %6.3f  %6d %7.0f %6.0f\n", voice.name, wpm,
                            snr < 100 ? "20 dB" : "clean", s.mean, s.sd, s.worst, ticks,
                            cost / static_cast<double>(agreements.size()),
                            Percentile(pushes, 0.99));
            }
        }
    }
    const Spread s = SpreadOf(all);
    const Spread c = SpreadOf(allCost);
    std::printf(
        "All %zu takes: agreement %.3f (sd %.3f, worst %.3f); %.0f us of processor a tick "
        "(sd %.0f); a push of %d frames takes %.0f us at the 99th percentile\n",
        all.size(), s.mean, s.sd, s.worst, c.mean, c.sd, kBufferFrames,
        Percentile(allPushes, 0.99));

    std::printf(
        "Openings of the draft shown live: %zu of %zu; from the vowel's onset to the live "
        "mouth open, in sound: median %.0f ms, 90th percentile %.0f ms, most %.0f ms (the "
        "device buffer, the wait for the next piece and the screen come on top)\n",
        allLatencies.size(), allLatencies.size() + static_cast<std::size_t>(missed),
        Percentile(allLatencies, 0.5), Percentile(allLatencies, 0.9),
        Percentile(allLatencies, 1.0));

    std::printf(
        "Shown at once (openNow): %zu of %zu openings; from the onset: median %.0f ms, 90th "
        "percentile %.0f ms, most %.0f ms; agreeing with the draft at the newest sound "
        "after %.3f of the pieces (sd %.3f), where the latest decided tick agrees after %.3f "
        "(sd %.3f)\n",
        nowLatencies.size(), nowLatencies.size() + static_cast<std::size_t>(nowMissed),
        Percentile(nowLatencies, 0.5), Percentile(nowLatencies, 0.9), Percentile(nowLatencies, 1.0),
        SpreadOf(nowAgreements).mean, SpreadOf(nowAgreements).sd,
        SpreadOf(decidedNowAgreements).mean, SpreadOf(decidedNowAgreements).sd);

    // A one-minute take of every text at 175 words a minute, cut at the minute.
    std::vector<std::int16_t> minute;
    for (const char* text : kTexts) {
        const Speech spoken = mumblo::bench::Speak(text, 175);
        const std::vector<std::int16_t> converted =
            Convert(spoken.samples, spoken.rate, kCaptureRate);
        minute.insert(minute.end(), converted.begin(), converted.end());
        minute.insert(minute.end(), kCaptureRate / 2, 0);
    }
    minute.resize(static_cast<std::size_t>(kCaptureRate) * 60);
    const Outcome longest = Measure(Take(minute, 1000, 0), kCaptureRate, 10);
    std::printf(
        "A one-minute take: agreement %.3f; in its last 10 s %.0f us of processor a tick, "
        "a push %.0f us at the 99th percentile, %.0f us at most; openNow() after every push "
        "another %.0f us a tick\n",
        longest.agreement, longest.cpuPerTickUs, Percentile(longest.pushUs, 0.99),
        Percentile(longest.pushUs, 1.0), longest.nowCpuPerTickUs);

    if (!quick) {
        const Speech a = mumblo::bench::Speak(kTexts[0], 175);
        const Speech b = mumblo::bench::Speak(kTexts[1], 175);
        std::vector<std::int16_t> joined = a.samples;
        joined.insert(joined.end(), b.samples.begin(), b.samples.end());
        ThroughTheDriver(Convert(joined, a.rate, kCaptureRate));
    }
    mumblo::bench::StopSpeech();
    return s.mean >= 0.85 ? 0 : 1;
}
