#include "platform/FileReplacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "platform/RegularFile.h"
#include "platform/Temporaries.h"

namespace mumblo {

namespace {

using temporaries::FolderOf;

constexpr std::size_t kCopyBuffer = 1u << 20;
constexpr auto kLockWait = std::chrono::seconds(5);
constexpr auto kLockPoll = std::chrono::milliseconds(20);

}  // namespace

FileReplacement::FileReplacement(std::string path)
    : path_(std::move(path)), folder_(FolderOf(path_)) {}

FileReplacement::~FileReplacement() {
    discard();
}

Result<> FileReplacement::create() {
    struct stat old {};
    const bool exists = ::stat(path_.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) {
        return SystemFailure(errno, path_);  // a name too long, a folder that is a file, ...
    }
    if (exists && !S_ISREG(old.st_mode)) {
        return Failure{kNotRegularReason, ErrorKind::NotRegularFile, path_};
    }
    // The mode given here passes through the umask, as for any new file.
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    std::optional<Failure> failure;
    if (fd_ >= 0) {
        temporaries::LockNameless(fd_);
    } else if (const int error = errno; error == EOPNOTSUPP || error == EISDIR || error == EINVAL) {
        Result<temporaries::Temporary> named = temporaries::MakeFile(folder_, path_);
        if (named.ok()) {
            fd_ = named.value().fd;
            temporary_ = named.value().path;
        } else {
            failure = named.why();
        }
    } else {
        failure = SystemFailure(error, path_);
    }
    if (failure) {
        // The folder may refuse new files while the file in it may still be written.
        if (exists && failure->kind == ErrorKind::Permission) {
            Result<RegularFile> existing = RegularFile::openForWriting(path_);
            if (existing.ok()) {
                fd_ = existing.value().release();
                inPlace_ = true;
                return {};
            }
        }
        return *failure;
    }
    if (exists) {
        // Another owner's file keeps its owner when the system allows it (saving as root); the
        // mode is set afterwards, as a change of owner may clear some of its bits.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            if (::fchown(fd_, old.st_uid, old.st_gid) != 0) {
                [[maybe_unused]] const int ignored =
                    ::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
            }
        }
        if (::fchmod(fd_, old.st_mode & 07777) != 0) {
            const int error = errno;
            discard();
            return SystemFailure(error, path_);
        }
    }
    return {};
}

Result<> FileReplacement::reserve(std::uint64_t size) {
    if (!inPlace_) {
        return {};  // a new file fails on its own; the old one stays as it was
    }
    const int error = ::posix_fallocate(fd_, 0, static_cast<off_t>(size));
    // Some file systems cannot reserve; the writes then report a full disk themselves.
    if (error != 0 && error != EOPNOTSUPP && error != EINVAL) {
        return SystemFailure(error, path_);
    }
    return {};
}

Result<> FileReplacement::writeAt(const void* data, std::size_t size, std::uint64_t offset) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return SystemFailure(errno, path_);
        }
        bytes += written;
        offset += static_cast<std::uint64_t>(written);
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

Result<> FileReplacement::copyFrom(const RegularFile& source, std::uint64_t offset) {
    const int in = source.fd();
    std::vector<char> buffer;
    for (;;) {
        // The next stretch of data and the hole after it; without hole support, all is data.
        // Written in place, holes are copied as zeros over what the old file held there.
        off_t start = inPlace_ ? static_cast<off_t>(offset)
                               : ::lseek(in, static_cast<off_t>(offset), SEEK_DATA);
        if (start < 0) {
            if (errno == ENXIO) {
                break;  // only a hole, or nothing, from here on
            }
            start = static_cast<off_t>(offset);
        }
        off_t end = inPlace_ ? -1 : ::lseek(in, start, SEEK_HOLE);
        if (end < 0) {
            end = ::lseek(in, 0, SEEK_END);
            if (end < 0) {
                return SystemFailure(errno, path_);
            }
        }
        if (end <= start) {
            break;
        }
        off_t from = start;
        off_t to = start;
        while (from < end) {
            const auto left = static_cast<std::size_t>(end - from);
            ssize_t copied = ::copy_file_range(in, &from, fd_, &to, left, 0);
            if (copied < 0 && errno == EINTR) {
                continue;
            }
            if (copied < 0 &&
                (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                if (buffer.empty()) {
                    buffer.resize(kCopyBuffer);
                }
                const std::size_t chunk = left < buffer.size() ? left : buffer.size();
                Result<std::size_t> got =
                    source.readAt(buffer.data(), chunk, static_cast<std::uint64_t>(from));
                if (!got.ok()) {
                    return got.why();
                }
                if (got.value() == 0) {
                    break;  // the source shrank meanwhile
                }
                if (Result<> written =
                        writeAt(buffer.data(), got.value(), static_cast<std::uint64_t>(to));
                    !written.ok()) {
                    return written;
                }
                copied = static_cast<ssize_t>(got.value());
                from += copied;
                to += copied;
                continue;
            }
            if (copied < 0) {
                return SystemFailure(errno, path_);
            }
            if (copied == 0) {
                break;  // the source shrank meanwhile
            }
        }
        offset = static_cast<std::uint64_t>(end);
    }
    // A hole at the end still counts in the size.
    struct stat now {};
    if (::fstat(in, &now) != 0) {
        return SystemFailure(errno, path_);
    }
    struct stat mine {};
    if (::fstat(fd_, &mine) != 0) {
        return SystemFailure(errno, path_);
    }
    if (now.st_size > mine.st_size) {
        return resize(static_cast<std::uint64_t>(now.st_size));
    }
    return {};
}

Result<> FileReplacement::resize(std::uint64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        return SystemFailure(errno, path_);
    }
    return {};
}

Result<> FileReplacement::sync() {
    if (::fsync(fd_) != 0) {
        return SystemFailure(errno, path_);
    }
    return {};
}

Result<> FileReplacement::place() {
    if (Result<> synced = sync(); !synced.ok()) {
        discard();
        return synced;
    }
    if (inPlace_) {
        const int error = ::close(fd_) == 0 ? 0 : errno;
        fd_ = -1;
        return error == 0 ? Result<>() : Result<>(SystemFailure(error, path_));
    }
    if (temporary_.empty()) {
        // A nameless file gets a hidden name first, then takes the real one: a name can only be
        // given to it where none exists yet.
        Result<std::string> named = temporaries::Name(fd_, folder_, path_);
        if (!named.ok()) {
            discard();
            return named.why();
        }
        temporary_ = std::move(named.value());
    }
    // Renamed while still open, so that its lock keeps a clean-up off it until it has its name.
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        discard();
        return SystemFailure(error, path_);
    }
    temporary_.clear();
    ::close(fd_);  // its data are on disk already
    fd_ = -1;
    // The file is in place now; a failure here says that its name may not outlast a crash.
    return temporaries::SyncFolder(folder_, path_);
}

Result<std::string> FileReplacement::stage() {
    if (inPlace_) {
        return Failure{"is written in place", ErrorKind::Other, path_};
    }
    if (Result<> synced = sync(); !synced.ok()) {
        return synced.why();
    }
    if (temporary_.empty()) {
        Result<std::string> named = temporaries::Name(fd_, folder_, path_);
        if (!named.ok()) {
            return named.why();
        }
        temporary_ = std::move(named.value());
    }
    return Result<std::string>::success(temporary_);
}

void FileReplacement::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

Result<> WriteFileReplacing(const std::string& path, std::string_view bytes) {
    FileReplacement file(path);
    Result<> written = file.create();
    if (written.ok()) {
        written = file.writeAt(bytes.data(), bytes.size(), 0);
    }
    if (written.ok()) {
        written = file.resize(bytes.size());  // written in place over a longer file
    }
    if (written.ok()) {
        written = file.place();
    }
    return written;
}

Result<> FolderLock::acquire(const std::string& folder) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        return SystemFailure(errno, folder);
    }
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return {};
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error != EWOULDBLOCK) {
            return {};  // no locks here: save unguarded, as before locks existed
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return Failure{"another save into that folder is still under way", ErrorKind::Busy,
                           folder};
        }
        std::this_thread::sleep_for(kLockPoll);
    }
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) {
        ::close(fd_);  // releases the lock
    }
}

}  // namespace mumblo
