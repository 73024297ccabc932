#include "platform/RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace mumblo {

const char* const kNotRegularReason = "it is not a regular file";

std::string ReasonOf(int error) {
    return std::generic_category().message(error);
}

FileKind KindOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return FileKind::Missing;
    }
    if (S_ISREG(info.st_mode)) {
        return FileKind::Regular;
    }
    return S_ISDIR(info.st_mode) ? FileKind::Folder : FileKind::Special;
}

Result<> RemoveFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        return Failure{ReasonOf(errno)};
    }
    return {};
}

Result<RegularFile> RegularFile::open(const std::string& path, int access) {
    const auto failure = [](std::string reason) {
        return Result<RegularFile>::failure(std::move(reason));
    };
    // Looking first keeps devices from being opened at all: opening one can have effects.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return failure(ReasonOf(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return failure(kNotRegularReason);
    }
    const int fd = ::open(path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A pipe without a partner, or a socket, put there since the look.
        const int error = errno;
        return failure(error == ENXIO || error == EWOULDBLOCK ? kNotRegularReason
                                                              : ReasonOf(error));
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return failure(kNotRegularReason);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        return failure(ReasonOf(error));
    }
    return Result<RegularFile>::success(RegularFile(fd, info));
}

Result<RegularFile> RegularFile::openForReading(const std::string& path) {
    return open(path, O_RDONLY);
}

Result<RegularFile> RegularFile::openForWriting(const std::string& path) {
    return open(path, O_WRONLY);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), info_(other.info_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        info_ = other.info_;
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

Result<std::size_t> RegularFile::readAt(void* data, std::size_t size, std::uint64_t offset) const {
    auto* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Result<std::size_t>::failure(ReasonOf(errno));
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return Result<std::size_t>::success(done);
}

int RegularFile::release() {
    return std::exchange(fd_, -1);
}

}  // namespace mumblo
