/*
 * Saves and edits talks under the folder lock. TalkSave::prepare checks the name, takes and
 * settles the folder, and prepares the sound copy. place then writes the talk file and commits one
 * journalled change holding the sound step before the talk step. The save owns its FolderLock and
 * FileCopy, so both last from prepare through place. TalkFolderHold and EditTalkFile reuse the
 * same locking and settling for readers and in-place edits.
 */
#include "talk/TalkSave.h"

#include "core/FileKinds.h"
#include "platform/FileCopy.h"
#include "platform/FileReplacement.h"
#include "platform/RegularFile.h"
#include "talk/TalkFile.h"
#include "talk/TalkName.h"

namespace mumblo {

namespace {

// Takes the folder's lock and settles what killed writers left there. A failure names `path`.
Result<> LockAndSettle(FolderLock& lock, const std::string& folder, const std::string& path) {
    if (const Result<> locked = lock.acquire(folder); !locked.ok()) {
        return Failure{locked.error(), locked.kind(), path};
    }
    // acquire can succeed without holding a lock where the file system has none, so settling and
    // clearing temporaries are done only under a held lock. An acquire failure is rebuilt so that
    // it names `path`.
    if (lock.held()) {
        if (const Result<> settled = SettleChanges(folder); !settled.ok()) {
            return settled;
        }
        RemoveStaleTemporaries(folder);
    }
    return {};
}

// The folder that the file at `path` lies in; "." for a bare name.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // For example "a/b.mbl" gives "a", "/b.mbl" gives "/" rather than an empty string, and "b.mbl"
    // gives ".".
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

TalkSave::TalkSave(const Talk& talk, std::string folder, std::string talkPath,
                   std::string soundPath)
    : talk_(talk),
      folder_(std::move(folder)),
      talkPath_(std::move(talkPath)),
      soundPath_(std::move(soundPath)) {}

TalkSave::~TalkSave() = default;

std::string TalkSave::TalkPathOf(const std::string& folder, const std::string& name) {
    return folder + "/" + name + "." + std::string(kTalkExtension);
}

Result<std::unique_ptr<TalkSave>> TalkSave::prepare(const Talk& talk, const std::string& folder,
                                                    const std::string& name) {
    if (ProblemOfTalkName(name) != NameProblem::None) {
        return Failure{"is no talk name", ErrorKind::Other, name};
    }
    const std::string talkPath = TalkPathOf(folder, name);
    std::unique_ptr<TalkSave> save(
        new TalkSave(talk, folder, talkPath, SoundCompanionPath(talkPath)));
    // The lock is stored in the save before locking, so it is kept for the save's whole life.
    save->lock_ = std::make_unique<FolderLock>();
    // First the half-done saves are finished: their hidden files are leftovers only then.
    if (const Result<> settled = LockAndSettle(*save->lock_, folder, talkPath); !settled.ok()) {
        return settled.why();
    }
    save->sound_ = std::make_unique<FileCopy>(talk.SoundPath, save->soundPath_);
    if (const Result<> copied = save->sound_->prepare(); !copied.ok()) {
        // Only a failure naming the source means the talk's sound is unreadable, and the save then
        // goes on without it. A failure naming any other path, such as the destination, ends the
        // prepare.
        if (copied.path() != save->sound_->from()) {
            return copied.why();
        }
        save->soundUnreadable_ = copied.why();
        save->removesOlderSound_ = KindOf(save->soundPath_) != FileKind::Missing;
    }
    return save;
}

Result<> TalkSave::place(const std::function<void(ChangeStep)>& reached) {
    // The talk file is prepared before anything is journalled, so a failure here changes neither
    // file. `talk` keeps the prepared file alive until commit returns.
    Result<std::unique_ptr<FileReplacement>> talk = PrepareTalkFile(talk_, talkPath_);
    if (!talk.ok()) {
        return talk.why();
    }
    JournalledChange change(folder_);
    if (!soundUnreadable_) {
        change.replace(sound_->prepared(), soundPath_);
    } else if (removesOlderSound_) {
        change.remove(soundPath_);
    }
    change.replace(*talk.value(), talkPath_);
    return change.commit(reached);
}

TalkFolderHold::TalkFolderHold() : lock_(std::make_unique<FolderLock>()) {}

TalkFolderHold::~TalkFolderHold() = default;

Result<std::unique_ptr<TalkFolderHold>> TalkFolderHold::Take(const std::string& path) {
    std::unique_ptr<TalkFolderHold> hold(new TalkFolderHold());
    if (const Result<> settled = LockAndSettle(*hold->lock_, FolderOf(path), path); !settled.ok()) {
        return settled.why();
    }
    return hold;
}

void SettleTalkFolder(const std::string& path) {
    // A save that cannot be finished now is left for the next writer, which says why.
    [[maybe_unused]] const Result<std::unique_ptr<TalkFolderHold>> held =
        TalkFolderHold::Take(path);
}

Result<> EditTalkFile(const std::string& path, const std::function<Result<>(Talk&)>& edit) {
    // `held` keeps the folder until this function returns, so the read, the edit and the write all
    // happen under one hold. Each early return comes before anything is written.
    Result<std::unique_ptr<TalkFolderHold>> held = TalkFolderHold::Take(path);
    if (!held.ok()) {
        return held.why();
    }
    auto talk = std::make_unique<Talk>();
    if (const Result<> read = ReadTalkFile(*talk, path); !read.ok()) {
        return read;
    }
    if (const Result<> edited = edit(*talk); !edited.ok()) {
        return edited;
    }
    return WriteTalkFile(*talk, path);
}

}  // namespace mumblo
