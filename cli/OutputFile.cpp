/*
 * Writes command outputs so that a target is either fully replaced or left as it was.
 * WriteOutputFile hands the bytes to FileReplacement and stops at its first error. PendingOutput
 * creates a uniquely named hidden file or folder beside the target and lets the caller fill
 * temporaryPath(). On commit it checks the target's kind, syncs, renames and syncs the folder.
 * temporary_ is cleared once renamed, so the destructor's discard removes only uncommitted work.
 */
#include "cli/OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "cli/CommandFailure.h"
#include "platform/FileReplacement.h"

namespace mumblo::cli {

namespace {

// The system's wording for an errno value, its first letter lowered to read after "cannot be
// written: ".
std::string Reason(int error) {
    std::string reason = std::generic_category().message(error);
    if (!reason.empty()) {
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    }
    return reason;
}

std::string FolderOf(const std::string& path) {
    std::string trimmed = path;
    // Trailing slashes are dropped but a lone "/" is kept: "a/b/" gives "a", "/x" gives "/" and
    // "x" gives ".".
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : trimmed.substr(0, slash);
}

// Removes a folder made by this program and the plain files in it.
void RemoveFolder(const std::string& folder) {
    // Unlinks every entry but "." and ".."; rmdir then succeeds only if all of them were removed.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                ::unlink((folder + "/" + name).c_str());
            }
        }
        ::closedir(dir);
    }
    ::rmdir(folder.c_str());
}

}  // namespace

void WriteOutputFile(const std::string& path, std::string_view bytes) {
    FileReplacement file(path);
    int error = file.create();
    if (error == 0) {
        error = file.write(bytes.data(), bytes.size());
    }
    if (error == 0) {
        error = file.commit();
    }
    if (error != 0) {
        throw CommandFailure(path, "cannot be written: " + Reason(error));
    }
}

PendingOutput::PendingOutput(std::string path, Kind kind) : path_(std::move(path)), kind_(kind) {
    const std::string folder = FolderOf(path_);
    std::random_device seed;
    std::mt19937_64 random(seed());
    int error = EEXIST;
    // Retries only on a name clash, up to 100 times with 16 hex digits each; any other errno ends
    // the loop at once and is thrown.
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        const std::string candidate = folder + "/.mumblo-" + suffix;
        if (kind_ == Kind::Folder) {
            error = ::mkdir(candidate.c_str(), 0777) == 0 ? 0 : errno;
        } else {
            // O_EXCL makes the create fail with EEXIST on a name already taken rather than open
            // that file.
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            error = fd >= 0 ? 0 : errno;
            if (fd >= 0) {
                ::close(fd);
            }
        }
        if (error == 0) {
            temporary_ = candidate;
        }
    }
    if (error != 0) {
        throw CommandFailure(path_, "cannot be written: " + Reason(error));
    }
}

PendingOutput::~PendingOutput() {
    discard();
}

void PendingOutput::commit() {
    struct stat target {};
    // A missing target passes; an existing one must match the kind, since rename cannot put a file
    // over a folder or a folder over a file.
    if (::stat(path_.c_str(), &target) == 0) {
        const bool isFolder = S_ISDIR(target.st_mode);
        if (kind_ == Kind::File && isFolder) {
            throw CommandFailure(path_, "is a folder");
        }
        if (kind_ == Kind::Folder && !isFolder) {
            throw CommandFailure(path_, "exists and is not a folder");
        }
    }
    if (kind_ == Kind::File) {
        // The data must be on disk before the name points at it.
        const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        // A rename over a folder that has entries fails with ENOTEMPTY or EEXIST, depending on the
        // system.
        if (error == ENOTEMPTY || error == EEXIST) {
            throw CommandFailure(path_, "is a folder that is not empty");
        }
        throw CommandFailure(path_, "cannot be written: " + Reason(error));
    }
    // Cleared before the folder sync so that the destructor's discard leaves the renamed output
    // alone.
    temporary_.clear();
    // Syncing the folder records the rename itself; a failure to open or sync it is not reported.
    const int folder = ::open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void PendingOutput::discard() {
    if (temporary_.empty()) {
        return;
    }
    if (kind_ == Kind::Folder) {
        RemoveFolder(temporary_);
    } else {
        ::unlink(temporary_.c_str());
    }
    temporary_.clear();
}

}  // namespace mumblo::cli
