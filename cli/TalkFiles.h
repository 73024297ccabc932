#pragma once

#include <memory>
#include <string>

#include "core/Talk.h"

namespace mumblo::cli {

// The talk file at `path`, read and checked. Throws CommandFailure when it cannot be read or is no
// talk file: "<path>: could not be opened: <reason>" and the like.
std::unique_ptr<Talk> OpenTalk(const std::string& path);

// Replaces the talk file at `path` by `talk` safely (its sound companion is not touched): on any
// failure the old file stays as it was, and CommandFailure says "<path>: cannot be written: ...".
void SaveTalkFile(const Talk& talk, const std::string& path);

}  // namespace mumblo::cli
