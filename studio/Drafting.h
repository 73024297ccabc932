#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Result.h"
#include "draft/MouthDraft.h"
#include "talk/TrackEdits.h"

namespace mumblo::studio {

// The settings of a draft, as the side panel shows them.
struct DraftChoice {
    draft::DraftSettings settings;
    SetOrder sets = SetOrder::One;
    int minHoldTicks = 0;  // no open or closed run shorter than this
};

struct DraftedSound {
    Track track;       // one tick per 50 ms of the sound's first minute
    bool cut = false;  // the sound is longer than one minute
    // Where the syllables begin, in ms from the sound's start, before any lead.
    std::vector<double> onsetsMs;
};

// The mouth drafted from the sound at `path` for a talk of `setCount` sets: the track that
// `mumblo-talk draft` writes with the same settings. The failure names the sound.
Result<DraftedSound> DraftSound(const std::string& path, const DraftChoice& choice, int setCount);

// The first minute of a sound held as 16-bit samples (at most 48 kHz, at most two channels, so at
// most about 11 MB), from which the stretches that play and scrub are cut at once.
class SoundClip {
public:
    static constexpr int kLimitMs = kMaxTicks * kTickMs + 1000;  // the talk, and a little over
    static constexpr int kMostRate = 48000;
    static constexpr int kMostChannels = 2;

    // Reads the sound at `path`; the failure is the wave stream's (it names the file).
    static Result<SoundClip> load(const std::string& path);

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    // Milliseconds held.
    std::int64_t ms() const;

    // The clip from `fromMs` on, `lengthMs` long at most (to its end when negative), written as a
    // wave file at `target`; nothing when `fromMs` lies beyond it. The failure names `target`.
    Result<> writeExcerpt(int fromMs, int lengthMs, const std::string& target) const;

private:
    int rate_ = 0;
    int channels_ = 0;
    std::vector<std::int16_t> samples_;  // interleaved frames
};

}  // namespace mumblo::studio
