#include "talkfile/TalkName.h"

#include <algorithm>

namespace mumblo {

Result<> CheckTalkName(const std::string& name) {
    if (name.empty()) {
        return Failure{"Please type a name for the talk."};
    }
    if (name.front() == '.') {
        return Failure{"A talk name cannot begin with a full stop."};
    }
    if (name.find('/') != std::string::npos) {
        return Failure{"A talk name cannot hold the character \"/\"."};
    }
    const bool hasControl = std::any_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    if (hasControl) {
        return Failure{"A talk name cannot hold control characters such as tabs or line breaks."};
    }
    return {};
}

}  // namespace mumblo
