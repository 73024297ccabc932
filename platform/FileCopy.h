#pragma once

#include <optional>
#include <string>

namespace mumblo {

// Makes `to` a copy of `from`, replacing a file of that name. The copy is written to a temporary
// file in the destination folder and renamed over `to` only when complete, so a failure never
// truncates or damages an existing `to`, and leaves no temporary file behind. The copy gets the
// permissions of a newly created file. Returns nothing on success, else a message for the user
// naming the file that could not be read or written.
std::optional<std::string> CopyFileReplacing(const std::string& from, const std::string& to);

}  // namespace mumblo
