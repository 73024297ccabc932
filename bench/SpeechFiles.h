#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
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

// Sentences of our own that no decision is fitted on, a few to a sound, so that the sounds hold
// pauses between sentences as well as the short gaps between words: what the evaluations speak.
extern const std::span<const char* const> kHeldOutTexts;

// Pink noise (a -3 dB per octave spectrum) from white noise through a sum of first-order filters;
// the same seed gives the same noise.
std::vector<double> PinkNoise(std::size_t count, unsigned seed);
// `clean` with pink noise added `snrDb` below its mean power, rounded and clipped to 16 bits.
std::vector<std::int16_t> WithPinkNoise(const std::vector<std::int16_t>& clean, double snrDb,
                                        unsigned seed);

// Writes interleaved 16-bit PCM `samples` as a wave file, replacing any file of that name.
void WriteWave(const std::string& path, const std::vector<std::int16_t>& samples, int rate,
               int channels);

}  // namespace mumblo::bench
