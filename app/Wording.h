#pragma once

#include <string>

#include "core/Result.h"
#include "talk/TalkName.h"

namespace mumblo::wording {

// The window's sentences for what the libraries report.

// A talk file that could not be opened or read, or is no talk file: "The file "<path>" <what>."
std::string TalkFileProblem(const Failure& failure);

// Why a typed talk name is refused; empty for NameProblem::None.
std::string NameProblemText(NameProblem problem);

}  // namespace mumblo::wording
