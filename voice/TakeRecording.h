#pragma once

#include <cstdint>
#include <functional>

#include "platform/SoundCapture.h"
#include "voice/VoiceTake.h"

namespace mumblo::voice {

// Why a take ended.
enum class TakeEnd {
    Time,     // the samples asked for have come
    Full,     // the take holds its minute
    Stopped,  // the caller asked to stop
    Lost,     // the device stopped delivering
};

// Records from `capture`, already started, into `take`: every `pollMs` moves what was captured
// into the take, then asks `keepGoing` (which may show the take's level and time). Ends when
// `keepGoing` says no, when `limitSamples` samples (0: no limit but the minute's) or the minute
// have come, or when the device is lost; the capture is then stopped and whatever it still held
// moved in (up to the limit), so that nothing delivered is lost.
TakeEnd RecordTake(SoundCapture& capture, VoiceTake& take, std::int64_t limitSamples,
                   const std::function<bool()>& keepGoing, int pollMs = 10);

}  // namespace mumblo::voice
