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
    copy_ = std::make_unique<FileReplacement>(to_);
    std::optional<std::string> failure = copy_->create();
    if (!failure) {
        failure = copy_->reserve(source.value().size());
    }
    if (!failure) {
        failure = copy_->copyFrom(source.value(), 0);
    }
    if (!failure) {
        failure = copy_->resize(source.value().size());
    }
    if (failure) {
        copy_.reset();
        message_ = cannotWrite(*failure);
        return Outcome::TargetUnwritable;
    }
    return Outcome::Ready;
}

std::optional<std::string> FileCopy::place() {
    if (!copy_) {
        return cannotWrite("nothing was prepared");
    }
    std::optional<std::string> failure = copy_->place();
    copy_.reset();
    if (failure) {
        return cannotWrite(*failure);
    }
    return std::nullopt;
}

std::optional<std::string> CopyFileReplacing(const std::string& from, const std::string& to) {
    FileCopy copy(from, to);
    if (copy.prepare() != FileCopy::Outcome::Ready) {
        return copy.message();
    }
    return copy.place();
}

}  // namespace mumblo
