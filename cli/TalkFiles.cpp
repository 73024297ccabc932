/*
 * Reads and writes talk files for the commands, turning each Result failure into a CommandFailure
 * that names the path as the user gave it. OpenTalk first finishes any half-done save in the
 * folder and then reads. A command that writes the talk back takes HoldFolderOf first, then
 * OpenHeldTalk, then SaveTalkFile, and keeps the hold alive until the save is done.
 */
#include "cli/TalkFiles.h"

#include "cli/CommandFailure.h"
#include "talk/TalkFile.h"

namespace mumblo::cli {

namespace {

// Shared by both openers. Any read failure becomes a CommandFailure, so the caller only ever gets
// a fully read talk.
std::unique_ptr<Talk> ReadTalk(const std::string& path) {
    auto talk = std::make_unique<Talk>();
    if (const Result<> read = ReadTalkFile(*talk, path); !read.ok()) {
        // The reader's failures concern the file it was given: name it as the user did.
        throw CommandFailure(path, Lowered(read.error()));
    }
    return talk;
}

}  // namespace

std::unique_ptr<Talk> OpenTalk(const std::string& path) {
    SettleTalkFolder(path);
    return ReadTalk(path);
}

std::unique_ptr<TalkFolderHold> HoldFolderOf(const std::string& path) {
    // The hold comes back wrapped in a Result, and its pointer is moved out of it to the caller.
    Result<std::unique_ptr<TalkFolderHold>> held = TalkFolderHold::Take(path);
    if (!held.ok()) {
        throw CommandFailure(path, Lowered(held.error()));
    }
    return std::move(held.value());
}

// The hold is taken only to show that the caller holds the folder. Unlike OpenTalk, nothing is
// settled here before the read.
std::unique_ptr<Talk> OpenHeldTalk(const std::string& path, const TalkFolderHold&) {
    return ReadTalk(path);
}

void SaveTalkFile(const Talk& talk, const std::string& path) {
    if (const Result<> written = WriteTalkFile(talk, path); !written.ok()) {
        throw CommandFailure(path, "cannot be written: " + Lowered(written.error()));
    }
}

}  // namespace mumblo::cli
