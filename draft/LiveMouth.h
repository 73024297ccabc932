#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "draft/MouthDraft.h"

namespace mumblo::draft {

// The mouth decided while the sound comes in: from what was heard so far, looking at most
// LiveMouth::kLookaheadMs past a tick's end. For a microphone.
//
// Each tick is the draft's decision on the sound heard up to the tick's end and the lookahead: the
// same detector as the offline draft, run on what has come so far, so that the live mouth and the
// draft made afterwards of the same sound mostly agree. The sound's levels are judged against the
// last kContextMs or more of it (at most twice that), so the work per tick and the memory stay
// bounded however long the sound runs.
class LiveMouth {
public:
    static constexpr int kLookaheadMs = 20;
    // How much of the past sound a decision is judged against, at least (once that much came).
    static constexpr int kContextMs = 10'000;

    // `sampleRate` in Hz, at least 1000.
    explicit LiveMouth(int sampleRate, DraftSettings settings = {});
    ~LiveMouth();
    LiveMouth(LiveMouth&&) noexcept;
    LiveMouth& operator=(LiveMouth&&) noexcept;

    // Samples in the range -1..1, in pieces of any size.
    void push(std::span<const float> samples);
    // Ticks (from 1) decided so far.
    int ticksDecided() const;
    // Whether the mouth is open at `tick`, 1 <= tick <= ticksDecided().
    bool tickOpen(int tick) const;
    // The level of the last 50 ms of sound, dBFS, floor -90.
    double levelDb() const;
    // What to show now: whether the draft of the sound heard so far has the mouth open at the
    // newest sound, without waiting for the tick's end and the lookahead. Sooner than tickOpen()
    // by up to a tick and the lookahead, and less sure: it may open and close again before its
    // tick is decided. Decided afresh when asked once 10 ms more sound has come since it was
    // last (which costs as much as a tick's decision); closed before any sound.
    bool openNow() const;

private:
    // A drafter that began at the start of tick `firstTick` + 1.
    struct Window {
        std::int64_t firstTick;
        std::unique_ptr<MouthDrafter> drafter;
    };

    // Samples heard by the time tick `tick` (from 1) may be decided.
    std::int64_t DecisionPoint(std::int64_t tick) const;
    // Samples at the start of tick `tick` + 1.
    std::int64_t TickStart(std::int64_t tick) const;
    void Feed(std::span<const float> samples);
    void Decide();

    int sampleRate_;
    DraftSettings settings_;
    std::int64_t heard_ = 0;
    std::deque<Window> windows_;        // oldest first; the oldest decides
    std::vector<bool> open_;            // of the ticks decided
    std::vector<float> recentSquares_;  // the last 50 ms, a ring
    std::size_t recentAt_ = 0;
    double levelDb_ = -90.0;
    mutable bool openNow_ = false;
    mutable std::int64_t nowHeard_ = 0;  // the sound heard when openNow_ was decided
};

}  // namespace mumblo::draft
