#pragma once

#include <memory>
#include <string>

#include "core/Talk.h"
#include "talk/TalkSave.h"

namespace mumblo::cli {

// The talk file at `path`, read and checked, once a save into its folder that a killed program
// left half done is finished (SettleTalkFolder). Throws CommandFailure when it cannot be read or is
// no talk file: "<path>: could not be opened: <reason>" and the like.
std::unique_ptr<Talk> OpenTalk(const std::string& path);

// Holds the folder of the talk file at `path` until the hold is dropped, for a command that reads a
// talk and writes it back (TalkFolderHold). Throws CommandFailure when another writer keeps the
// folder for more than a few seconds.
std::unique_ptr<TalkFolderHold> HoldFolderOf(const std::string& path);
// The talk file at `path` in a folder this command holds: read as OpenTalk reads it.
std::unique_ptr<Talk> OpenHeldTalk(const std::string& path, const TalkFolderHold& held);

// Replaces the talk file at `path` by `talk` safely (its sound companion is not touched): on any
// failure the old file stays as it was, and CommandFailure says "<path>: cannot be written: ...".
void SaveTalkFile(const Talk& talk, const std::string& path);

}  // namespace mumblo::cli
