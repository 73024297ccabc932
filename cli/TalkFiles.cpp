#include "cli/TalkFiles.h"

#include "cli/CommandFailure.h"
#include "talk/TalkFile.h"

namespace mumblo::cli {

std::unique_ptr<Talk> OpenTalk(const std::string& path) {
    auto talk = std::make_unique<Talk>();
    if (const Result<> read = ReadTalkFile(*talk, path); !read.ok()) {
        throw CommandFailure("The file \"" + read.path() + "\" " + read.error() + ".");
    }
    return talk;
}

void SaveTalkFile(const Talk& talk, const std::string& path) {
    if (const Result<> written = WriteTalkFile(talk, path); !written.ok()) {
        throw CommandFailure(path, "cannot be written: " + written.error());
    }
}

}  // namespace mumblo::cli
