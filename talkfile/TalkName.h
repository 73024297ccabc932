#pragma once

#include <string>

#include "core/Result.h"

namespace mumblo {

// Checks a typed talk name before it becomes the file names <name>.mbl and <name>.mbs in the
// chosen folder. Refused: an empty name, one holding "/", a NUL or another control character
// (which no file name in that folder can hold or which would leave the folder), and one
// beginning with a full stop (the file would be hidden, so the open screen could never list it).
// Full stops inside a name and spaces are fine. A refusal carries the message for the user.
Result<> CheckTalkName(const std::string& name);

}  // namespace mumblo
