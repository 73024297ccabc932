#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Labelled English speech made by espeak-ng (and by flite, where it is built in), and 16-bit wave
// files, for the evaluations.
namespace mumblo::bench {

struct Speech {
    int rate = 0;  // samples a second
    std::vector<std::int16_t> samples;
    std::vector<std::pair<int, bool>> phonemes;  // start in ms, whether a vowel
};

// Starts espeak-ng with its English voice; the rate of the speech it makes, or 0 when it cannot
// start. Once per program, before Speak.
int StartSpeech();
// `text` spoken at `wordsPerMinute`, mono at the rate StartSpeech gave.
Speech Speak(const std::string& text, int wordsPerMinute);
void StopSpeech();

// flite's voices: a diphone voice and a statistical-parametric one, both at 16 kHz.
enum class FliteVoice { Diphone, Parametric };
// `text` spoken by a flite voice at about `wordsPerMinute` (its natural pace stretched), labelled
// from the segment timings flite gives. Empty samples when the voice cannot be had.
Speech SpeakFlite(FliteVoice voice, const std::string& text, int wordsPerMinute);

// Writes interleaved 16-bit PCM `samples` as a wave file, replacing any file of that name.
void WriteWave(const std::string& path, const std::vector<std::int16_t>& samples, int rate,
               int channels);

}  // namespace mumblo::bench
