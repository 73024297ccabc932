#pragma once

#include <string>
#include <vector>

#include "core/Result.h"

namespace mumblo::cli {

// The syllable onsets the automatic draft finds in a sound, in milliseconds from its start; an
// empty list when the sound holds no speech (silence). A failure says why the sound cannot be
// used, naming it, in lower case and without a full stop.
Result<std::vector<double>> SyllableOnsetsOf(const std::string& soundPath);

}  // namespace mumblo::cli
