#include "cli/SoundOnsets.h"

namespace mumblo::cli {

Result<std::vector<double>> SyllableOnsetsOf(const std::string& /*soundPath*/) {
    return Result<std::vector<double>>::failure("the automatic draft is not built yet");
}

}  // namespace mumblo::cli
