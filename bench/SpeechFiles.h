#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Labelled English speech made by espeak-ng, and 16-bit wave files, for the evaluations.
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

// Writes interleaved 16-bit PCM `samples` as a wave file, replacing any file of that name.
void WriteWave(const std::string& path, const std::vector<std::int16_t>& samples, int rate,
               int channels);

}  // namespace mumblo::bench
