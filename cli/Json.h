#pragma once

#include <string>
#include <string_view>

namespace mumblo::cli {

// `text` as a JSON string, quotes included. Bytes are passed through as they stand, so text in
// UTF-8 stays UTF-8; quotes, backslashes and control characters are escaped.
std::string JsonString(std::string_view text);

}  // namespace mumblo::cli
