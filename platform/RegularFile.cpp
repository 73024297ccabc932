/*
 * Turns system error numbers into Failures (text, kind and path) and builds small file operations
 * on them, chiefly RegularFile's guarded open. That open calls stat, refuses anything but a
 * regular file, opens without blocking, checks again through the descriptor and only then clears
 * O_NONBLOCK. Reads use pread at explicit offsets, so the descriptor's position is never relied
 * on. The descriptor's ownership moves with the object or leaves through release().
 */
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

namespace mumblo {

const char* const kNotRegularReason = "it is not a regular file";

std::string ReasonOf(int error) {
    // The text comes from the standard library's generic category, as strerror would give it.
    return std::generic_category().message(error);
}

ErrorKind KindOfError(int error) {
    // Several numbers share one kind; any number not listed, such as EIO, becomes Other.
    switch (error) {
        case ENOENT:
        case ENOTDIR:  // a part of the path is a file: nothing of that name below it
            return ErrorKind::NotFound;
        case EISDIR:
        case ENXIO:  // a pipe without a partner, a socket, a device that is not there
        case ENODEV:
            return ErrorKind::NotRegularFile;
        case ENOSPC:
        case EDQUOT:
            return ErrorKind::NoSpace;
        case EACCES:
        case EPERM:
        case EROFS:
            return ErrorKind::Permission;
        case EFBIG:
        case EOVERFLOW:
        case ENAMETOOLONG:
            return ErrorKind::TooLarge;
        // On Linux, EWOULDBLOCK equals EAGAIN, so a nonblocking call that would have waited counts
        // as Busy.
        case EWOULDBLOCK:
        case EBUSY:
        case ETXTBSY:
            return ErrorKind::Busy;
        default:
            return ErrorKind::Other;
    }
}

Failure SystemFailure(int error, std::string path) {
    return Failure{ReasonOf(error), KindOfError(error), std::move(path)};
}

FileKind KindOf(const std::string& path) {
    const Result<FileKind> kind = LookAt(path);
    // Any failure to look becomes Missing here, including a permission error.
    return kind.ok() ? kind.value() : FileKind::Missing;
}

Result<FileKind> LookAt(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return SystemFailure(errno, path);
    }
    if (S_ISREG(info.st_mode)) {
        return FileKind::Regular;
    }
    // Anything neither regular nor a folder, such as a pipe, socket or device, is Special.
    return S_ISDIR(info.st_mode) ? FileKind::Folder : FileKind::Special;
}

Result<> RemoveFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        return SystemFailure(errno, path);
    }
    return {};
}

Result<> WriteStandardOutput(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    if (std::fflush(stdout) != 0) {
        // Standard output has no path, so the failure carries an empty one.
        return SystemFailure(errno, {});
    }
    return {};
}

Result<> WriteNewFile(const std::string& path, std::string_view bytes) {
    // O_EXCL makes the open fail with EEXIST when anything, even a dangling link, has the name;
    // 0666 is narrowed by the process umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return SystemFailure(errno, path);
    }
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    // write may take fewer bytes than asked; the loop continues from where it stopped and retries
    // calls interrupted by a signal.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            // errno is saved before close, which may change it.
            const int error = errno;
            ::close(fd);
            return SystemFailure(error, path);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // close can report a write error that surfaced late, so its failure is returned too.
    if (::close(fd) != 0) {
        return SystemFailure(errno, path);
    }
    return {};
}

Result<RegularFile> RegularFile::open(const std::string& path, int access) {
    const Failure notRegular{kNotRegularReason, ErrorKind::NotRegularFile, path};
    // Looking first keeps devices from being opened at all: opening one can have effects.
    struct stat info {};
    // stat follows links, so a link to a regular file passes.
    if (::stat(path.c_str(), &info) != 0) {
        return SystemFailure(errno, path);
    }
    if (!S_ISREG(info.st_mode)) {
        return notRegular;
    }
    // O_NONBLOCK keeps the open from waiting on a pipe put there since the stat; O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A pipe without a partner, or a socket, put there since the look.
        const int error = errno;
        if (error == ENXIO || error == EWOULDBLOCK) {
            return notRegular;
        }
        return SystemFailure(error, path);
    }
    // fstat checks what was really opened, and it refreshes `info` with that file's size, mode and
    // owner.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return notRegular;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Clearing the flag makes later reads and writes on the descriptor block as usual.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        return SystemFailure(error, path);
    }
    return Result<RegularFile>::success(RegularFile(fd, info, path));
}

Result<RegularFile> RegularFile::openForReading(const std::string& path) {
    return open(path, O_RDONLY);
}

Result<RegularFile> RegularFile::openForWriting(const std::string& path) {
    return open(path, O_WRONLY);
}

// The moved-from object keeps no descriptor, so only one of the two ever closes it.
RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), info_(other.info_), path_(std::move(other.path_)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        // The descriptor held before is closed first; the self-assignment check keeps it from
        // being closed and then taken over.
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        info_ = other.info_;
        path_ = std::move(other.path_);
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
            return SystemFailure(errno, path_);
        }
        // Zero means end of file, and the count so far is returned: 30 when 100 were asked and
        // only 30 remained.
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return Result<std::size_t>::success(done);
}

// After release the destructor closes nothing.
int RegularFile::release() {
    return std::exchange(fd_, -1);
}

}  // namespace mumblo
