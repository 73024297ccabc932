/*
 * Makes labelled English speech with espeak-ng, adds pink noise at a chosen signal-to-noise ratio,
 * and writes 16-bit wave files. StartSpeech must run first: it initialises espeak-ng for
 * synchronous output and installs OnSynth. Speak points the file-level gSpeech at a local Speech
 * and waits for synthesis to finish, so OnSynth appends samples and phoneme starts into that
 * result. Because this target is shared, only one Speak can run at a time.
 */
#include "bench/SpeechFiles.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

namespace mumblo::bench {

namespace {

// The sample rate espeak_Initialize reported; it stays 0 until StartSpeech succeeds.
int gRate = 0;
// Where OnSynth writes; it is set only for the duration of Speak.
Speech* gSpeech = nullptr;

// An empty name is never a vowel.
bool IsVowel(const char* name) {
    // espeak-ng's own phoneme names: vowels and diphthongs begin with one of these.
    return name[0] != '\0' && std::strchr("aAeEiIoOuUV@03", name[0]) != nullptr;
}

// Called repeatedly during synthesis; `wav` may be null or empty, and the event list always ends
// with a terminator entry.
int OnSynth(short* wav, int count, espeak_EVENT* events) {
    if (wav != nullptr && count > 0) {
        gSpeech->samples.insert(gSpeech->samples.end(), wav, wav + count);
    }
    for (; events->type != espeakEVENT_LIST_TERMINATED; ++events) {
        if (events->type == espeakEVENT_PHONEME) {
            // The phoneme name fills up to 8 bytes and need not end in a nul, so it is copied into
            // a zeroed 9-byte buffer.
            char name[9] = {};
            std::memcpy(name, events->id.string, 8);
            gSpeech->phonemes.emplace_back(events->audio_position, IsVowel(name));
        }
    }
    // Returning 0 lets synthesis continue.
    return 0;
}

// Least significant byte first: 0x12345678 with 4 bytes gives 78 56 34 12.
void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace

namespace {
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
}  // namespace

// Constant-initialised: other files' statics may read it.
constinit const std::span<const char* const> kHeldOutTexts(kTexts);

// A fixed seed feeds mt19937, so the same count and seed always give the same noise.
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
        // Updated after `value`, so each sample uses the previous white sample's b6 term.
        b6 = w * 0.115926;
    }
    return out;
}

std::vector<std::int16_t> WithPinkNoise(const std::vector<std::int16_t>& clean, double snrDb,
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
    // Scales the noise power to speech power divided by 10^(snrDb/10). At 10 dB, for example, the
    // scaled noise has a tenth of the speech's mean power.
    const double gain = std::sqrt(speechPower / noisePower / std::pow(10.0, snrDb / 10));
    std::vector<std::int16_t> out(clean.size());
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const double v = clean[i] + gain * noise[i];
        // Rounded, then clamped to the int16 range so loud peaks clip instead of wrapping.
        out[i] = static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
    }
    return out;
}

int StartSpeech() {
    // Phoneme events give the labels; without DONT_EXIT a missing voice would end the program.
    gRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                              espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
    // Returns 0 both when initialisation fails and when no "en" voice can be set.
    if (gRate <= 0 || espeak_SetVoiceByName("en") != EE_OK) {
        return 0;
    }
    espeak_SetSynthCallback(OnSynth);
    return gRate;
}

Speech Speak(const std::string& text, int wordsPerMinute) {
    Speech speech;
    speech.rate = gRate;
    gSpeech = &speech;
    espeak_SetParameter(espeakRATE, wordsPerMinute, 0);
    // The size passed includes the terminating nul.
    espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_AUTO, nullptr,
                 nullptr);
    // Waits until synthesis ends, so every callback has finished before `speech` is returned.
    espeak_Synchronize();
    // Cleared so gSpeech does not keep pointing at a local that is about to be returned.
    gSpeech = nullptr;
    return speech;
}

void StopSpeech() {
    espeak_Terminate();
}

// Writes a 44-byte header followed by the raw samples. For example, 16000 mono samples at 16000 Hz
// give 32000 data bytes, a RIFF size of 32036, a byte rate of 32000 and a block align of 2.
void WriteWave(const std::string& path, const std::vector<std::int16_t>& samples, int rate,
               int channels) {
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string head = "RIFF";
    PutLe(head, 36 + dataBytes, 4);
    head += "WAVEfmt ";
    PutLe(head, 16, 4);
    // Format tag 1 means uncompressed PCM.
    PutLe(head, 1, 2);
    PutLe(head, static_cast<std::uint32_t>(channels), 2);
    PutLe(head, static_cast<std::uint32_t>(rate), 4);
    PutLe(head, static_cast<std::uint32_t>(rate * channels * 2), 4);
    PutLe(head, static_cast<std::uint32_t>(channels * 2), 2);
    PutLe(head, 16, 2);
    head += "data";
    PutLe(head, dataBytes, 4);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    out.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
}

}  // namespace mumblo::bench
