#include "cli/TalkFiles.h"

#include "cli/CommandFailure.h"
#include "talk/TalkFile.h"

namespace mumblo::cli {

std::unique_ptr<Talk> OpenTalk(const std::string& path) {
    auto talk = std::make_unique<Talk>();
    if (const Result<> read = ReadTalkFile(*talk, path); !read.ok()) {
        // The reader's failures concern the file it was given: name it as the user did.
        throw CommandFailure(path, Lowered(read.error()));
    }
    return talk;
}

void SaveTalkFile(const Talk& talk, const std::string& path) {
    if (const Result<> written = WriteTalkFile(talk, path); !written.ok()) {
        throw CommandFailure(path, "cannot be written: " + Lowered(written.error()));
    }
}

}  // namespace mumblo::cli
