#include "bench/SpeechFiles.h"

#include <espeak-ng/speak_lib.h>

#include <cstring>
#include <fstream>

namespace mumblo::bench {

namespace {

int gRate = 0;
Speech* gSpeech = nullptr;

bool IsVowel(const char* name) {
    // espeak-ng's own phoneme names: vowels and diphthongs begin with one of these.
    return name[0] != '\0' && std::strchr("aAeEiIoOuUV@03", name[0]) != nullptr;
}

int OnSynth(short* wav, int count, espeak_EVENT* events) {
    if (wav != nullptr && count > 0) {
        gSpeech->samples.insert(gSpeech->samples.end(), wav, wav + count);
    }
    for (; events->type != espeakEVENT_LIST_TERMINATED; ++events) {
        if (events->type == espeakEVENT_PHONEME) {
            char name[9] = {};
            std::memcpy(name, events->id.string, 8);
            gSpeech->phonemes.emplace_back(events->audio_position, IsVowel(name));
        }
    }
    return 0;
}

void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace

int StartSpeech() {
    // Phoneme events give the labels; without DONT_EXIT a missing voice would end the program.
    gRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                              espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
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
    espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_AUTO, nullptr,
                 nullptr);
    espeak_Synchronize();
    gSpeech = nullptr;
    return speech;
}

void StopSpeech() {
    espeak_Terminate();
}

void WriteWave(const std::string& path, const std::vector<std::int16_t>& samples, int rate,
               int channels) {
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string head = "RIFF";
    PutLe(head, 36 + dataBytes, 4);
    head += "WAVEfmt ";
    PutLe(head, 16, 4);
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
