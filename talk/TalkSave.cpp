#include "talk/TalkSave.h"

#include "core/FileKinds.h"
#include "platform/FileCopy.h"
#include "platform/FileReplacement.h"
#include "platform/RegularFile.h"
#include "talk/TalkFile.h"
#include "talk/TalkName.h"

namespace mumblo {

TalkSave::TalkSave(const Talk& talk, std::string talkPath, std::string soundPath)
    : talk_(talk), talkPath_(std::move(talkPath)), soundPath_(std::move(soundPath)) {}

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
    std::unique_ptr<TalkSave> save(new TalkSave(talk, talkPath, SoundCompanionPath(talkPath)));
    save->lock_ = std::make_unique<FolderLock>();
    if (const Result<> locked = save->lock_->acquire(folder); !locked.ok()) {
        return Failure{locked.error(), locked.kind(), save->talkPath_};
    }
    if (save->lock_->held()) {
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

Result<> TalkSave::place() {
    Result<std::unique_ptr<FileReplacement>> talk = PrepareTalkFile(talk_, talkPath_);
    if (!talk.ok()) {
        return talk.why();
    }
    if (!soundUnreadable_) {
        if (const Result<> placed = sound_->place(); !placed.ok()) {
            return placed.why();
        }
    } else if (removesOlderSound_) {
        if (const Result<> removed = RemoveFile(soundPath_); !removed.ok()) {
            return Failure{removed.error(), removed.kind(), soundPath_};
        }
    }
    if (const Result<> placed = talk.value()->place(); !placed.ok()) {
        return Failure{placed.error(), placed.kind(), talkPath_};
    }
    return {};
}

}  // namespace mumblo
