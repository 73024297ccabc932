#pragma once

#include <string>

#include "core/Result.h"

namespace mumblo {

// Checks a typed talk name before it becomes the file names <name>.mbl and <name>.mbs in the
// chosen folder. Refused: an empty name; one holding "/", a NUL or another C0 or C1 control
// character, or a line or paragraph separator (U+2028, U+2029), which no file name should hold or
// which would leave the folder; and one beginning with a full stop (the file would be hidden, so
// the open screen could never list it). Full stops inside a name and spaces are fine. The name is
// read as UTF-8. A refusal carries the message for the user.
Result<> CheckTalkName(const std::string& name);

}  // namespace mumblo
