#include "talkfile/TalkName.h"

#include <algorithm>

namespace mumblo {

std::optional<std::string> CheckTalkName(const std::string& name) {
    if (name.empty()) {
        return std::string("Please type a name for the talk.");
    }
    if (name.front() == '.') {
        return std::string("A talk name cannot begin with a full stop.");
    }
    if (name.find('/') != std::string::npos) {
        return std::string("A talk name cannot hold the character \"/\".");
    }
    const bool hasControl = std::any_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    if (hasControl) {
        return std::string(
            "A talk name cannot hold control characters such as tabs or line breaks.");
    }
    return std::nullopt;
}

}  // namespace mumblo
