#include "platform/FileCopy.h"

namespace mumblo {

std::optional<std::string> CopyFileReplacing(const std::string&, const std::string&) {
    return std::string("not yet available");
}

}  // namespace mumblo
