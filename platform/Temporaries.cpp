/*
 * Creates randomly named hidden temporaries, files or folders, in a given folder, and removes the
 * ones left behind. A temporary in use is held under an exclusive flock by its maker;
 * RemoveStaleTemporaries takes that lock itself before removing anything, and where locks are
 * unsupported it goes by age alone. Because a clean-up can remove a just-made entry before its
 * maker locks it, Claim checks after locking that the name still leads to the same inode, and the
 * makers retry with a fresh name when it does not. Name gives a nameless open file a temporary
 * name by linking it, and SyncFolder flushes a folder's entries.
 */
#include "platform/Temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/FileReplacement.h"
#include "platform/RegularFile.h"

namespace mumblo {

namespace {

// This version's temporaries, and those of the exports of earlier versions, which held no lock:
// those may belong to work under way elsewhere, so only old ones count as left behind.
constexpr const char* kTemporaryPrefix = temporaries::kPrefix;
constexpr char kEarlierExportPrefix[] = ".mumblo-";
constexpr std::size_t kTemporaryDigits = temporaries::kDigits;
// Unlocked entries are taken for leftovers only when last modified more than this long ago.
constexpr auto kUnlockedAge = std::chrono::hours(1);
constexpr int kNameAttempts = 100;

std::string NewName(const std::string& folder) {
    // Seeded once per thread, so threads never share generator state.
    thread_local std::mt19937_64 random(std::random_device{}());
    char suffix[kTemporaryDigits + 1];
    // Writes 64 random bits as zero-padded lowercase hex, the form HasHiddenForm accepts.
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    return folder + "/" + kTemporaryPrefix + suffix;
}

enum class Lock { Taken, HeldElsewhere, Unsupported };

Lock TryLock(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return Lock::Taken;
        }
        if (errno != EINTR) {
            // EWOULDBLOCK means another descriptor holds the lock; any other error, such as a file
            // system without flock, counts as Unsupported.
            return errno == EWOULDBLOCK ? Lock::HeldElsewhere : Lock::Unsupported;
        }
    }
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Locks `fd`, just made under `path`, and checks that the name still leads to it: a clean-up may
// have taken it for a leftover before the lock. False when it did (it then removes what is left).
bool Claim(int fd, const std::string& path) {
    // Unsupported still goes on to the name check, so the file is claimed without a lock.
    if (TryLock(fd) == Lock::HeldElsewhere) {
        return false;
    }
    struct stat mine {};
    struct stat named {};
    // lstat keeps a symlink put under the name from passing for the file itself.
    return ::fstat(fd, &mine) == 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(mine, named);
}

}  // namespace

namespace temporaries {

std::string FolderOf(const std::string& path) {
    std::string trimmed = path;
    // The root keeps its slash: "a/b/" gives "a", "/x" gives "/", and "x" gives ".".
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : trimmed.substr(0, slash);
}

Result<Temporary> MakeFile(const std::string& folder, const std::string& target) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string path = NewName(folder);
        // The mode given here passes through the umask, as for any new file.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // O_EXCL turns a name already in use into EEXIST, which only means another name is tried.
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            return SystemFailure(errno, target);
        }
        if (Claim(fd, path)) {
            return Temporary{fd, std::move(path)};
        }
        ::close(fd);
    }
    // All names taken or lost to a clean-up: reported as EEXIST.
    return SystemFailure(EEXIST, target);
}

Result<Temporary> MakeFolder(const std::string& folder, const std::string& target) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string path = NewName(folder);
        if (::mkdir(path.c_str(), 0777) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            return SystemFailure(errno, target);
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // ENOENT means a clean-up removed the new folder between mkdir and open; the loop tries
        // another name.
        if (fd < 0 && errno != ENOENT) {
            const int error = errno;
            ::rmdir(path.c_str());
            return SystemFailure(error, target);
        }
        if (fd >= 0 && Claim(fd, path)) {
            return Temporary{fd, std::move(path)};
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    return SystemFailure(EEXIST, target);
}

void RemoveFilesIn(int folder) {
    // The duplicate is what closedir closes, so the caller's descriptor stays open; it shares the
    // file offset, hence the rewind.
    const int listing = ::dup(folder);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (dir == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            ::unlinkat(folder, entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

void LockNameless(int fd) {
    TryLock(fd);  // nobody else can reach it yet: taken, or locks are not supported here
}

Result<std::string> Name(int fd, const std::string& folder, const std::string& target) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int error = EEXIST;
    // Only EEXIST leads to another name; any other error ends the loop and is returned.
    for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
        std::string path = NewName(folder);
        // Linking the /proc entry with AT_SYMLINK_FOLLOW names the open file itself; AT_EMPTY_PATH
        // on the descriptor is the way without /proc.
        error = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0
                    ? 0
                    : errno;
        if (error == ENOENT) {  // no /proc
            error = ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
        }
        if (error == 0) {
            return Result<std::string>::success(std::move(path));
        }
    }
    return SystemFailure(error, target);
}

bool HasHiddenForm(const char* name, const char* prefix) {
    const std::size_t length = std::strlen(prefix);
    // The name must be the prefix followed by exactly kDigits lowercase hex digits.
    if (std::strlen(name) != length + kDigits || std::strncmp(name, prefix, length) != 0) {
        return false;
    }
    for (const char* c = name + length; *c != '\0'; ++c) {
        if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f'))) {
            return false;
        }
    }
    return true;
}

Result<> SyncFolder(const std::string& folder, const std::string& target) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is not reported, and file systems rejecting fsync on folders
    // with EINVAL or EOPNOTSUPP count as synced.
    if (fd < 0) {
        return {};
    }
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (error != 0 && error != EINVAL && error != EOPNOTSUPP) {
        return SystemFailure(error, target);
    }
    return {};
}

}  // namespace temporaries

void RemoveStaleTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    const int dirFd = ::dirfd(dir);
    const auto oldest = std::chrono::system_clock::now() - kUnlockedAge;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        const bool current = temporaries::HasHiddenForm(name, kTemporaryPrefix);
        // Entries with the earlier prefix are only regular files removed by age; current ones may
        // also be folders and are checked for a lock.
        if (!current && !temporaries::HasHiddenForm(name, kEarlierExportPrefix)) {
            continue;
        }
        struct stat info {};
        // Symlinks are not followed, and only entries owned by the effective user are touched.
        if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid != ::geteuid()) {
            continue;
        }
        const bool isFolder = S_ISDIR(info.st_mode);
        if (!S_ISREG(info.st_mode) && !(current && isFolder)) {
            continue;
        }
        // Whole seconds of the modification time are compared with now minus an hour.
        const bool old = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec) < oldest;
        if (!current) {
            if (old) {
                ::unlinkat(dirFd, name, 0);
            }
            continue;
        }
        // A temporary in use is locked by its maker; where locks tell nothing (or it cannot be
        // opened to ask), only an old one counts as left behind.
        const int fd =
            ::openat(dirFd, name,
                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (isFolder ? O_DIRECTORY : 0));
        struct stat opened {};
        // Taking the lock proves that no maker holds it; it lasts until the descriptor is closed
        // after the removal.
        const Lock lock = fd >= 0 ? TryLock(fd) : Lock::Unsupported;
        // An entry that cannot be opened gets lock Unsupported, so it goes only when old.
        const bool same = fd < 0 || (::fstat(fd, &opened) == 0 && SameFile(info, opened));
        if (same && (lock == Lock::Taken || (lock == Lock::Unsupported && old))) {
            if (isFolder && fd >= 0) {
                // A folder must be emptied before AT_REMOVEDIR can remove it.
                temporaries::RemoveFilesIn(fd);
            }
            ::unlinkat(dirFd, name, isFolder ? AT_REMOVEDIR : 0);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    ::closedir(dir);
}

}  // namespace mumblo
