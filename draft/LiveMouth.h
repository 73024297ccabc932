#pragma once

#include <span>

#include "draft/MouthDraft.h"

namespace mumblo::draft {

// The mouth decided while the sound comes in: from what was heard so far, looking at most
// LiveMouth::kLookaheadMs past a tick's end. For a microphone.
class LiveMouth {
public:
    static constexpr int kLookaheadMs = 20;

    // `sampleRate` in Hz, at least 1000.
    explicit LiveMouth(int sampleRate, DraftSettings settings = {});

    // Samples in the range -1..1, in pieces of any size.
    void push(std::span<const float> samples);
    // Ticks (from 1) decided so far.
    int ticksDecided() const;
    // Whether the mouth is open at `tick`, 1 <= tick <= ticksDecided().
    bool tickOpen(int tick) const;
    // The level of the last 50 ms of sound, dBFS, floor -90.
    double levelDb() const;

private:
    int sampleRate_;
    DraftSettings settings_;
    std::vector<bool> open_;
    double levelDb_ = -90.0;
};

}  // namespace mumblo::draft
