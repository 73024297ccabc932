#pragma once

#include <string>
#include <vector>

#include "draft/MouthDraft.h"

// Fitting the draft's open decision to labelled speech, for mumblo-draft-eval.
namespace mumblo::bench {

struct FitSound {
    int rate = 0;
    std::vector<float> samples;    // mono, -1..1
    std::vector<bool> stepLabels;  // per 10 ms step: whether a vowel sounds for most of it
};

// Made sounds of our own with known vowels, to fit on beside speech: vowels held as long as
// 400 ms, nasal murmurs, stop bursts and pauses, at several pitches, loudnesses and noise levels.
// The same `seed` gives the same sounds.
std::vector<FitSound> MadeSounds(int rate, int count, unsigned seed);

// Fits the weights of the open decision to the speech steps of `sounds` (a logistic regression
// on the cues the drafter gives) and prints them as the C++ array draft/MouthDraft.cpp holds,
// with how well they do step by step.
void FitOpenDecision(const std::vector<FitSound>& sounds);

// The shortest opening or gap setting, and the words that show it beside the others.
void SetMinRunTicks(draft::DraftSettings& settings, int ticks);
std::string MinRunTicksText(const draft::DraftSettings& settings);

}  // namespace mumblo::bench
