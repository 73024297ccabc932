#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Result.h"
#include "core/Talk.h"
#include "platform/ChangeJournal.h"

namespace mumblo {

class FileCopy;
class FolderLock;

// A talk saved as <folder>/<name>.mbl with its sound (Talk::SoundPath) copied beside it as
// <folder>/<name>.mbs, in two steps so that a front end can ask in between:
// - prepare() checks the name, takes the folder's lock (another Mumblo saving into this folder
//   finishes first, so two pairs cannot mix; then a save that a killed program left half done is
//   finished, and its leftovers go) and prepares the copy of the sound completely;
// - place() prepares the talk file completely, then puts both in place as one journalled change,
//   the sound first: after a kill at any moment the folder holds the old pair or the new one once
//   the next save, or the next reader, settled it (SettleTalkFolder). A talk prepared in place is
//   written at once, and must find its own sound beside it.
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
    // companion (the copy could not be put in place, or the older one removed). `reached` is called
    // at each step of the change, for tests that stop there.
    Result<> place(const std::function<void(ChangeStep)>& reached = {});

private:
    TalkSave(const Talk& talk, std::string folder, std::string talkPath, std::string soundPath);

    const Talk& talk_;
    std::string folder_;
    std::string talkPath_;
    std::string soundPath_;
    std::unique_ptr<FolderLock> lock_;
    std::unique_ptr<FileCopy> sound_;
    std::optional<Failure> soundUnreadable_;
    bool removesOlderSound_ = false;
};

// The folder of a talk file held by this process: what killed writers left there is settled when
// it is taken (a half-done save finished, leftovers cleared), and no other writer of talks there
// (the window's save, another command) comes in until the hold ends. A file system without locks
// gives a hold that keeps nobody out.
class TalkFolderHold {
public:
    // Holds the folder that the file at `path` lies in. Fails with Busy, naming `path`, when
    // another writer keeps it for more than a few seconds.
    static Result<std::unique_ptr<TalkFolderHold>> Take(const std::string& path);
    ~TalkFolderHold();
    TalkFolderHold(const TalkFolderHold&) = delete;
    TalkFolderHold& operator=(const TalkFolderHold&) = delete;

private:
    TalkFolderHold();
    std::unique_ptr<FolderLock> lock_;
};

// Settles the folder that the file at `path` lies in before a talk there is read, so that the
// reader finds a whole pair: the old one or the new one. A folder busy for more than a few seconds,
// or that cannot be settled, is left as it is (the reader then reads what is there).
void SettleTalkFolder(const std::string& path);

// Reads the talk file at `path`, lets `edit` change the talk and writes it back in its place, all
// under a TalkFolderHold, so that no edit of an older talk replaces a newer one. The sound
// companion is not touched. Fails, leaving the file as it was, when the folder stays busy (Busy),
// when the file cannot be read or is no talk (as ReadTalkFile), with `edit`'s failure, or when the
// file cannot be written (as WriteTalkFile).
Result<> EditTalkFile(const std::string& path, const std::function<Result<>(Talk&)>& edit);

}  // namespace mumblo
