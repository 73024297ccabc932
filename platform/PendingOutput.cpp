#include "platform/PendingOutput.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/RegularFile.h"
#include "platform/Temporaries.h"

namespace mumblo {

namespace {

using Form = PendingOutput::Form;

// This file's failures read as a clause after the caller's own words ("cannot be written: no
// space left on device").
Failure Clause(Failure failure) {
    if (!failure.message.empty()) {
        failure.message[0] =
            static_cast<char>(std::tolower(static_cast<unsigned char>(failure.message[0])));
    }
    return failure;
}

Failure CannotReplace(const char* why, const std::string& path) {
    return Failure{why, ErrorKind::NotRegularFile, path};
}

bool IsEmptyFolder(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        return false;
    }
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

// Whether an output of `form` may take the name `path`, as far as what stands there tells.
Result<> MayReplace(const std::string& path, Form form) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return {};  // nothing there, or nothing to tell: the rename will say
    }
    const bool folder = S_ISDIR(info.st_mode);
    if (form == Form::File && folder) {
        return CannotReplace("it is a folder", path);
    }
    // A pipe or a device named as an output is somebody's: it is never replaced.
    if (form == Form::File && !S_ISREG(info.st_mode)) {
        return CannotReplace("it is not a regular file", path);
    }
    if (form == Form::Folder && !folder) {
        return CannotReplace("it is not a folder", path);
    }
    if (form == Form::Folder && !IsEmptyFolder(path)) {
        return CannotReplace("it is a folder that is not empty", path);
    }
    return {};
}

// Flushes every file in the folder open as `folder`, then the folder's names.
Result<> SyncFolderAndFiles(int folder, const std::string& path) {
    const int listing = ::dup(folder);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (dir == nullptr) {
        const int error = errno;
        if (listing >= 0) {
            ::close(listing);
        }
        return SystemFailure(error, path);
    }
    ::rewinddir(dir);
    int error = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        const int fd = ::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            error = errno;
        }
        if (fd >= 0) {
            ::close(fd);
        }
        if (error != 0) {
            break;
        }
    }
    ::closedir(dir);
    if (error == 0 && ::fsync(folder) != 0) {
        error = errno;
    }
    return error == 0 ? Result<>() : Result<>(SystemFailure(error, path));
}

}  // namespace

Result<PendingOutput> PendingOutput::create(std::string path, Form form) {
    if (Result<> free = MayReplace(path, form); !free.ok()) {
        return free.why();
    }
    const std::string folder = temporaries::FolderOf(path);
    Result<temporaries::Temporary> made = form == Form::File
                                              ? temporaries::MakeFile(folder, path)
                                              : temporaries::MakeFolder(folder, path);
    if (!made.ok()) {
        return Clause(made.why());
    }
    return PendingOutput(std::move(path), form, made.value().fd, std::move(made.value().path));
}

PendingOutput::PendingOutput(std::string path, Form form, int fd, std::string temporary)
    : path_(std::move(path)), form_(form), fd_(fd), temporary_(std::move(temporary)) {}

PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : path_(std::move(other.path_)),
      form_(other.form_),
      fd_(std::exchange(other.fd_, -1)),
      temporary_(std::exchange(other.temporary_, {})) {}

PendingOutput& PendingOutput::operator=(PendingOutput&& other) noexcept {
    if (this != &other) {
        discard();
        path_ = std::move(other.path_);
        form_ = other.form_;
        fd_ = std::exchange(other.fd_, -1);
        temporary_ = std::exchange(other.temporary_, {});
    }
    return *this;
}

PendingOutput::~PendingOutput() {
    discard();
}

Result<> PendingOutput::commit() {
    // What was written reaches the disk before the name does: after a crash the name never
    // stands on a part-written output.
    if (form_ == Form::File && ::fsync(fd_) != 0) {
        return Clause(SystemFailure(errno, path_));
    }
    if (form_ == Form::Folder) {
        if (Result<> synced = SyncFolderAndFiles(fd_, path_); !synced.ok()) {
            return Clause(synced.why());
        }
    }
    if (Result<> free = MayReplace(path_, form_); !free.ok()) {
        return free;
    }
    // Renamed while still open, so that its lock keeps a clean-up off it until it has its name.
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        switch (const int error = errno) {
            case EISDIR:
                return CannotReplace("it is a folder", path_);
            case ENOTDIR:
                return CannotReplace("it is not a folder", path_);
            case ENOTEMPTY:
            case EEXIST:
                return CannotReplace("it is a folder that is not empty", path_);
            default:
                return Clause(SystemFailure(error, path_));
        }
    }
    temporary_.clear();
    ::close(fd_);
    fd_ = -1;
    if (Result<> synced = temporaries::SyncFolder(temporaries::FolderOf(path_), path_);
        !synced.ok()) {
        return Clause(synced.why());
    }
    return {};
}

void PendingOutput::discard() {
    if (!temporary_.empty()) {
        if (form_ == Form::Folder) {
            temporaries::RemoveFilesIn(fd_);
            ::rmdir(temporary_.c_str());
        } else {
            ::unlink(temporary_.c_str());
        }
        temporary_.clear();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace mumblo
