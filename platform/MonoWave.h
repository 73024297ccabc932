#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "core/Result.h"

namespace mumblo {

// Decodes the wave file at `path` (every format the sound player plays) to mono samples in the
// range -1..1 at the file's own rate, the channels mixed. `start` is called once with the rate in
// Hz before any samples; `piece` then receives the sound front to back in pieces of a few thousand
// samples, so the sound is never held whole, and may return false to stop early. Succeeds when
// stopped early too; a failure carries a message for the user naming the file ("The sound "x.wav"
// cannot be read: why."), the wave stream's kind and `path`, and `piece` may have seen part of the
// sound.
Result<> DecodeMonoWave(const std::string& path, const std::function<void(int rate)>& start,
                        const std::function<bool(std::span<const float>)>& piece);

}  // namespace mumblo
