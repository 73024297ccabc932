/*
 * Copies one file onto another's name through a FileReplacement. prepare opens the source and
 * writes the whole copy into the replacement, and place gives it the target name;
 * CopyFileReplacing runs both. On any failure the replacement is destroyed, which discards its
 * descriptor and temporary, and it is also destroyed after placing.
 */
#include "platform/FileCopy.h"

#include "platform/FileReplacement.h"
#include "platform/RegularFile.h"

namespace mumblo {

FileCopy::FileCopy(std::string from, std::string to) : from_(std::move(from)), to_(std::move(to)) {}

FileCopy::~FileCopy() = default;

std::string FileCopy::cannotWrite(const std::string& reason) const {
    return "The copy \"" + to_ + "\" cannot be written (" + reason +
           "). A file of that name is left as it was.";
}

FileCopy::Outcome FileCopy::prepare() {
    Result<RegularFile> source = RegularFile::openForReading(from_);
    if (!source.ok()) {
        message_ = "The file \"" + from_ + "\" cannot be copied: it cannot be read (" +
                   source.error() + ").";
        return Outcome::SourceUnreadable;
    }
    // The steps run in order and stop at the first failure. reserve acts only on a file written in
    // place, and the final resize cuts an in-place write over a longer old file down to the
    // source's size.
    copy_ = std::make_unique<FileReplacement>(to_);
    Result<> written = copy_->create();
    if (written.ok()) {
        written = copy_->reserve(source.value().size());
    }
    if (written.ok()) {
        written = copy_->copyFrom(source.value(), 0);
    }
    if (written.ok()) {
        written = copy_->resize(source.value().size());
    }
    if (!written.ok()) {
        copy_.reset();
        message_ = cannotWrite(written.error());
        return Outcome::TargetUnwritable;
    }
    return Outcome::Ready;
}

Result<> FileCopy::place() {
    if (!copy_) {
        // Reached when prepare has not succeeded, or when place has already run, because place
        // resets the copy either way.
        return Failure{cannotWrite("nothing was prepared"), ErrorKind::Other, {}};
    }
    const Result<> placed = copy_->place();
    copy_.reset();
    if (!placed.ok()) {
        return Failure{cannotWrite(placed.error()), ErrorKind::Other, {}};
    }
    return {};
}

Result<> CopyFileReplacing(const std::string& from, const std::string& to) {
    FileCopy copy(from, to);
    // Any outcome other than Ready fails with the message prepare set, which names the source or
    // the target.
    if (copy.prepare() != FileCopy::Outcome::Ready) {
        return Failure{copy.message(), ErrorKind::Other, {}};
    }
    return copy.place();
}

}  // namespace mumblo
