#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

namespace mumblo {

// Decodes the wave file at `path` (every format the sound player plays) to mono samples in the
// range -1..1 at the file's own rate, the channels averaged. `start` is called once with the rate
// in Hz before any samples; `piece` then receives the sound front to back in pieces of a few
// thousand samples, so the converted sound is never held whole. Returns nothing on success, else a
// message for the user naming the file (missing, damaged, no wave, or longer than an hour), in
// which case `piece` may have seen part of the sound.
std::optional<std::string> DecodeMonoWave(const std::string& path,
                                          const std::function<void(int rate)>& start,
                                          const std::function<void(std::span<const float>)>& piece);

}  // namespace mumblo
