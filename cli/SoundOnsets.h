#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/Result.h"

namespace mumblo::cli {

// Decodes the wave sound at `path` as DecodeMonoWave does, with failures in the tool's words: the
// message is "cannot be read: <why>" (the file is named by the caller), with the kind and `path`.
// A sound that no sound card plays (its rate or channels) is refused before any is decoded.
Result<> DecodeSound(const std::string& path, const std::function<void(int rate)>& start,
                     const std::function<bool(std::span<const float>)>& piece);

// The syllable onsets the automatic draft finds in a sound, in milliseconds from its start; an
// empty list when the sound holds no speech (silence). A failure is DecodeSound's.
Result<std::vector<double>> SyllableOnsetsOf(const std::string& soundPath);

}  // namespace mumblo::cli
