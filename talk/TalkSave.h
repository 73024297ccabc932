#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/Result.h"
#include "core/Talk.h"

namespace mumblo {

class FileCopy;
class FolderLock;

// A talk saved as <folder>/<name>.mbl with its sound (Talk::SoundPath) copied beside it as
// <folder>/<name>.mbs, in two steps so that a front end can ask in between:
// - prepare() checks the name, takes the folder's lock (another Mumblo saving into this folder
//   finishes first, so two pairs cannot mix; then what killed saves left behind goes) and prepares
//   the copy of the sound completely;
// - place() prepares the talk file completely, then puts both in place back to back, the sound
//   first (a talk prepared in place is written at once, and must find its own sound beside it).
// When the sound cannot be read, the talk is saved alone; an older sound companion of that name is
// then removed, since it belongs to another talk. A failure at any step leaves both files of that
// name as they were, and names the file at fault in its path, the reason in its message.
class TalkSave {
public:
    // Fails with the name as path for a name that is no talk name (see ProblemOfTalkName), with the
    // talk file's path when the folder cannot be locked, and with the sound companion's path when
    // the copy cannot be written. `talk` must outlive the save.
    static Result<std::unique_ptr<TalkSave>> prepare(const Talk& talk, const std::string& folder,
                                                     const std::string& name);
    ~TalkSave();
    TalkSave(const TalkSave&) = delete;
    TalkSave& operator=(const TalkSave&) = delete;

    // The talk file a save of `name` into `folder` writes: <folder>/<name>.mbl.
    static std::string TalkPathOf(const std::string& folder, const std::string& name);

    const std::string& talkPath() const { return talkPath_; }
    const std::string& soundPath() const { return soundPath_; }
    // Why the talk's sound could not be read (the failure names it); nothing when it is copied.
    const std::optional<Failure>& soundUnreadable() const { return soundUnreadable_; }
    // The sound is unreadable and a sound companion of that name lies there: place() removes it.
    bool removesOlderSound() const { return removesOlderSound_; }

    // Saves the pair. A failure names the talk file when it could not be written, else the sound
    // companion (the copy could not be put in place, or the older one removed).
    Result<> place();

private:
    TalkSave(const Talk& talk, std::string talkPath, std::string soundPath);

    const Talk& talk_;
    std::string talkPath_;
    std::string soundPath_;
    std::unique_ptr<FolderLock> lock_;
    std::unique_ptr<FileCopy> sound_;
    std::optional<Failure> soundUnreadable_;
    bool removesOlderSound_ = false;
};

}  // namespace mumblo
