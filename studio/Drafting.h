#pragma once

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

// The sound at `path` from `fromMs` on, `lengthMs` long at most (to its end when negative), written
// as a 16-bit wave file at `target` with the sound's own rate and channels. The failure names the
// file at fault.
Result<> WriteSoundExcerpt(const std::string& path, int fromMs, int lengthMs,
                           const std::string& target);

}  // namespace mumblo::studio
