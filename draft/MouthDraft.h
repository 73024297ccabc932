#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/Talk.h"

namespace mumblo::draft {

constexpr int kLevelStepMs = 10;                   // one set of band levels per 10 ms of sound
constexpr int kPauseMs = 500;                      // a pause at least this long ends a phrase
constexpr int kTalkLimitMs = kMaxTicks * kTickMs;  // one mouth decision per tick of a talk
constexpr int kHiddenUnits = 16;                   // of the open decision's small network

// What a user may tune when a voice or a room differs from the usual.
struct DraftSettings {
    // How far (dB) below the loudest speech-band level around it (about +-90 ms) a sound may lie
    // and still look like a vowel: one of the cues the open decision weighs. Larger values keep
    // the mouth open longer, smaller ones keep it on the syllables' peaks.
    double openDb = 10.0;
    // Openings shorter than this are dropped before the ticks are decided (ms).
    int minOpenMs = 40;
    // Every opening starts this much earlier than the sound shows it (ms). A mouth that opens a
    // little early looks right and one that opens late is seen at once.
    int leadMs = 0;
    // No opening and no closed gap within speech lasts fewer ticks than this, unless the sound
    // plainly shows one (a clear vowel alone, a clear closure): short gaps are bridged, short
    // openings grown to this length or dropped. 1 keeps every decision as the sound gives it.
    int minRunTicks = 2;
};

// The draft of one sound. Ticks count from 1: tick t stands for the sound from (t - 1) * 50 ms to
// t * 50 ms, and open[t - 1] says whether the mouth is open during it.
struct MouthDraft {
    int ticks = 0;           // ceil(duration / 50 ms), at most the limit's ticks
    std::vector<bool> open;  // one decision per tick
    // Syllable onsets: where the vowel of each opening begins, in ms from the sound's start,
    // before any lead, at 10 ms resolution.
    std::vector<int> onsetsMs;
    std::vector<int> phraseStartTicks;  // ticks at which a new phrase begins after a pause
    bool cut = false;                   // the sound is longer than the limit; the rest is ignored
};

// Drafts a mouth from mono samples pushed in pieces of any size. Memory stays bounded whatever
// the length: one number per 10 ms of at most `limitMs` of sound is kept, samples beyond it are
// only counted. Deterministic: the same samples give the same draft, however they are cut into
// pieces.
class MouthDrafter {
public:
    // `sampleRate` in Hz, at least 1000.
    explicit MouthDrafter(int sampleRate, DraftSettings settings = {}, int limitMs = kTalkLimitMs);

    // Samples in the range -1..1.
    void push(std::span<const float> samples);

    // The draft of everything pushed so far.
    MouthDraft finish() const;

    // Sound pushed so far, in ms (rounded down), beyond the limit included.
    std::int64_t durationMs() const;

    // What the open decision weighs, one row per 10 ms step of the sound pushed so far: the
    // constant 1 first, then the cues. A step outside speech has an empty row (it is never open).
    // For fitting the decision to labelled speech.
    std::vector<std::vector<float>> stepFeatures() const;

    // Mean powers of one 10 ms step: of the speech band, below it, of the open vowels' first
    // formants within it, of the slope from one averaged sample to the next (which weighs high
    // frequencies up), of all the sound, and of two narrower bands within the speech band: where
    // second formants lie (about 1.1-2 kHz) and where close vowels have their first (about 400
    // Hz). Kept in single precision, as one number per 10 ms always was.
    struct Powers {
        float speech = 0, low = 0, formant = 0, slope = 0, all = 0, second = 0, close = 0;
    };

private:
    // Second-order sections, kLanes of them computed side by side. Lanes 0-3 are the speech
    // band's four sections in a pipeline: each works on the output its predecessor gave one
    // sample earlier, so that all four advance at once and the band's output lags the input by
    // three averaged samples. The other lanes all filter the input itself.
    static constexpr int kLanes = 8;
    struct Sections {
        double b0[kLanes], b1[kLanes], b2[kLanes], a1[kLanes], a2[kLanes];
        double z1[kLanes] = {}, z2[kLanes] = {};
        double carried[kLanes] = {};  // the last outputs, lanes 0-2 feeding lanes 1-3
    };

    // The end of 10 ms step `step` (from 0), counted in averaged samples.
    std::int64_t StepEnd(std::int64_t step) const;

    int sampleRate_;
    DraftSettings settings_;
    std::int64_t limitSamples_;
    std::int64_t samples_ = 0;  // pushed so far
    int factor_;                // samples averaged into one before filtering
    std::vector<float> block_;  // the samples of a block begun in an earlier piece
    int blockFill_ = 0;
    std::int64_t blocks_ = 0;  // averaged samples filtered so far
    Sections sections_;
    double previous_ = 0;                 // the last averaged sample, for the slope
    std::int64_t stepEnd_;                // averaged samples at which the current 10 ms step ends
    std::optional<Powers> Begun() const;  // the step begun, if any sound is in it
    Powers Mean() const;                  // of the current step's sums

    struct Sums {
        double speech = 0, slope = 0, all = 0;
        double lanes[kLanes] = {};  // of lanes 4 on: low, formant, second, close
    };
    Sums stepSum_;  // sums of squares within the current step
    std::int64_t stepCount_ = 0;
    std::vector<Powers> stepPowers_;  // of each complete 10 ms step
    std::vector<double> averaged_;    // scratch of push(), kept to spare allocations
};

// What runs of ticks cost beyond their ticks' own costs.
struct RunCosts {
    // More for an open or a closed run shorter than the shortest wanted, but for one that reaches
    // either end of the sound.
    double shortOpen = 0, shortClosed = 0;
    // More for an opening that begins at tick t (from 0) once it has lasted the shortest wanted
    // run (negative: openings worth keeping apart); nothing when empty.
    std::function<double(int)> opening;
};

// The open (true) and closed runs over `ticks` ticks of least total cost, where `cost(t, open)`
// (t from 0) is what deciding tick t open or closed costs, runs shorter than `minTicks` (1 to
// 1200) and openings cost what `runs` adds. Found by dynamic programming over the state (open or
// not, ticks the run has lasted, up to `minTicks`); the sound is taken to start closed as if it
// had been for long.
std::vector<bool> LeastCostRuns(int ticks, int minTicks, const RunCosts& runs,
                                const std::function<double(int, bool)>& cost);

// The squashing of the open decision's hidden units, shared with its fitting: a rational curve
// close to tanh (within 0.03), rising from -1 at -3 to 1 at 3 and flat beyond, cheaper than tanh.
double HiddenActivation(double a);

// The syllable onsets of a whole sound given at once: ms from its start at which the mouth of the
// draft opens, before any lead is applied, at 10 ms resolution, in ascending order.
std::vector<int> SyllableOnsetsMs(std::span<const float> samples, int sampleRate,
                                  const DraftSettings& settings = {});

}  // namespace mumblo::draft
