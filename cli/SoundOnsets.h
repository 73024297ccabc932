#pragma once

#include <string>
#include <vector>

#include "core/Result.h"

namespace mumblo::cli {

// The syllable onsets the automatic draft finds in a sound, in milliseconds from its start; an
// empty list when the sound holds no speech (silence). A failure is the wave decoder's
// (DecodeMonoWave): the sound's path, the kind (NotFound when there is no such file) and a sentence
// for the user naming the sound.
Result<std::vector<double>> SyllableOnsetsOf(const std::string& soundPath);

}  // namespace mumblo::cli
