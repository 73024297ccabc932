#include "talk/TalkSave.h"

#include "core/FileKinds.h"
#include "platform/FileCopy.h"
#include "platform/FileReplacement.h"
#include "platform/RegularFile.h"
#include "talk/TalkFile.h"
#include "talk/TalkName.h"

namespace mumblo {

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
    save->lock_ = std::make_unique<FolderLock>();
    if (const Result<> locked = save->lock_->acquire(folder); !locked.ok()) {
        return Failure{locked.error(), locked.kind(), save->talkPath_};
    }
    if (save->lock_->held()) {
        // First the half-done saves are finished: their hidden files are leftovers only then.
        if (const Result<> settled = SettleChanges(folder); !settled.ok()) {
            return Failure{settled.error(), settled.kind(), save->talkPath_};
        }
        RemoveStaleTemporaries(folder);
    }
    save->sound_ = std::make_unique<FileCopy>(talk.SoundPath, save->soundPath_);
    if (const Result<> copied = save->sound_->prepare(); !copied.ok()) {
        if (copied.path() != save->sound_->from()) {
            return copied.why();
        }
        save->soundUnreadable_ = copied.why();
        save->removesOlderSound_ = KindOf(save->soundPath_) != FileKind::Missing;
    }
    return save;
}

Result<> TalkSave::place(const std::function<void(ChangeStep)>& reached) {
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

void SettleTalkFolder(const std::string& folder) {
    FolderLock lock;
    if (lock.acquire(folder).ok() && lock.held()) {
        // A save that cannot be finished now is left for the next save, which says why.
        [[maybe_unused]] const Result<> settled = SettleChanges(folder);
    }
}

}  // namespace mumblo
