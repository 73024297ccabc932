#include "talkfile/TalkName.h"

#include <cstddef>

namespace mumblo {

namespace {

// C0 controls and DEL; in UTF-8, the C1 controls U+0080 to U+009F (C2 80 to C2 9F) and the line
// and paragraph separators U+2028 and U+2029 (E2 80 A8, E2 80 A9), which break lines as well.
bool HoldsControl(const std::string& name) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
    const std::size_t size = name.size();
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] < 0x20 || bytes[i] == 0x7F) {
            return true;
        }
        if (bytes[i] == 0xC2 && i + 1 < size && bytes[i + 1] >= 0x80 && bytes[i + 1] <= 0x9F) {
            return true;
        }
        if (bytes[i] == 0xE2 && i + 2 < size && bytes[i + 1] == 0x80 &&
            (bytes[i + 2] == 0xA8 || bytes[i + 2] == 0xA9)) {
            return true;
        }
    }
    return false;
}

}  // namespace

Result<> CheckTalkName(const std::string& name) {
    if (name.empty()) {
        return Failure{"Please type a name for the talk.", ErrorKind::Other, {}};
    }
    if (name.front() == '.') {
        return Failure{"A talk name cannot begin with a full stop.", ErrorKind::Other, {}};
    }
    if (name.find('/') != std::string::npos) {
        return Failure{"A talk name cannot hold the character \"/\".", ErrorKind::Other, {}};
    }
    if (HoldsControl(name)) {
        return Failure{"A talk name cannot hold control characters such as tabs or line breaks.",
                       ErrorKind::Other,
                       {}};
    }
    return {};
}

}  // namespace mumblo
