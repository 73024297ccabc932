#include "talkfile/TalkFile.h"

namespace mumblo {

std::optional<std::string> WriteTalkFile(const AppState&, const std::string&) {
    return std::string("not yet available");
}
std::optional<std::string> ReadTalkFile(AppState&, const std::string&) {
    return std::string("not yet available");
}

}  // namespace mumblo
