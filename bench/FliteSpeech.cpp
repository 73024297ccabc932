/*
 * Speaks text with one of two flite voices and returns its samples with, for each segment, its
 * start in milliseconds and whether it is a vowel. VoiceOf starts flite and registers both voices
 * once, on the first call; SpeakFlite sets the stretch for the asked speaking rate, then walks the
 * utterance's segments.
 */
#include <flite/flite.h>

#include <cstring>

#include "bench/SpeechFiles.h"

extern "C" {
cst_voice* register_cmu_us_kal16(const char* voxdir);
cst_voice* register_cmu_us_slt(const char* voxdir);
}

namespace mumblo::bench {

namespace {

// flite speaks at about this many words a minute when nothing is stretched.
constexpr double kNaturalWordsPerMinute = 175;

cst_voice* VoiceOf(FliteVoice voice) {
    // If flite_init fails, both voices stay null and SpeakFlite returns an empty Speech.
    static const bool started = flite_init() == 0;
    static cst_voice* const diphone = started ? register_cmu_us_kal16(nullptr) : nullptr;
    static cst_voice* const parametric = started ? register_cmu_us_slt(nullptr) : nullptr;
    return voice == FliteVoice::Diphone ? diphone : parametric;
}

}  // namespace

Speech SpeakFlite(FliteVoice which, const std::string& text, int wordsPerMinute) {
    Speech speech;
    cst_voice* voice = VoiceOf(which);
    if (voice == nullptr) {
        return speech;
    }
    // The stretch is 175 over the asked rate: 140 words a minute gives 1.25, so longer segments.
    feat_set_float(voice->features, "duration_stretch",
                   static_cast<float>(kNaturalWordsPerMinute / wordsPerMinute));
    cst_utterance* utterance = flite_synth_text(text.c_str(), voice);
    if (utterance == nullptr) {
        return speech;
    }
    const cst_wave* wave = utt_wave(utterance);
    speech.rate = wave->sample_rate;
    speech.samples.assign(
        wave->samples,
        wave->samples + static_cast<std::ptrdiff_t>(wave->num_samples) * wave->num_channels);
    // Each segment carries its end time in seconds; a segment starts where the one before ends.
    float start = 0;
    for (cst_item* segment = relation_head(utt_relation(utterance, "Segment")); segment != nullptr;
         segment = item_next(segment)) {
        const bool vowel = std::strcmp(ffeature_string(segment, "ph_vc"), "+") == 0;
        // Rounds to the nearest millisecond: a start of 0.1234 s becomes 123.
        speech.phonemes.emplace_back(static_cast<int>(start * 1000 + 0.5f), vowel);
        start = item_feat_float(segment, "end");
    }
    // Samples and phonemes are already copied out, so the returned Speech does not depend on the
    // utterance.
    delete_utterance(utterance);
    return speech;
}

}  // namespace mumblo::bench
