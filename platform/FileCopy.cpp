#include "platform/FileCopy.h"

#include "platform/FileReplacement.h"
#include "platform/RegularFile.h"

namespace mumblo {

FileCopy::FileCopy(std::string from, std::string to) : from_(std::move(from)), to_(std::move(to)) {}

FileCopy::~FileCopy() = default;

Result<> FileCopy::prepare() {
    Result<RegularFile> source = RegularFile::openForReading(from_);
    if (!source.ok()) {
        return Failure{source.error(), source.kind(), from_};
    }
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
        return Failure{written.error(), written.kind(), to_};
    }
    return {};
}

Result<> FileCopy::place() {
    if (!copy_) {
        return Failure{"nothing was prepared", ErrorKind::Other, to_};
    }
    const Result<> placed = copy_->place();
    copy_.reset();
    if (!placed.ok()) {
        return Failure{placed.error(), placed.kind(), to_};
    }
    return {};
}

Result<> CopyFileReplacing(const std::string& from, const std::string& to) {
    FileCopy copy(from, to);
    if (Result<> prepared = copy.prepare(); !prepared.ok()) {
        return prepared;
    }
    return copy.place();
}

}  // namespace mumblo
