#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/Result.h"

namespace mumblo {

// What a path names, links followed.
enum class FileKind { Missing, Regular, Folder, Special };
FileKind KindOf(const std::string& path);
// The same, with the reason when `path` cannot be looked at (NotFound when nothing has that name);
// never Missing.
Result<FileKind> LookAt(const std::string& path);

// Removes the name `path` (not what a link points to). Nothing on success, else the reason.
Result<> RemoveFile(const std::string& path);

// Writes `bytes` to the standard output (the C library's stream) and flushes it.
Result<> WriteStandardOutput(std::string_view bytes);

// Writes `bytes` as a new file at `path`; fails when anything has that name already. Not flushed:
// for the files of a PendingOutput's folder, which its commit() flushes.
Result<> WriteNewFile(const std::string& path, std::string_view bytes);

// The reason given for a path that names a pipe, socket, device or folder, where a file is needed
// (the failure's kind is then ErrorKind::NotRegularFile).
extern const char* const kNotRegularReason;

// Only the platform folder sees system error numbers; these turn one into what the other folders
// see. ReasonOf gives its text for messages ("No such file or directory"), KindOfError its kind,
// SystemFailure both, with the path the error concerns.
std::string ReasonOf(int error);
ErrorKind KindOfError(int error);
Failure SystemFailure(int error, std::string path);

// A regular file (or a link to one), open for reading or for writing in place. Opening never
// blocks and never opens anything else: the path is looked at first and a pipe, socket, device or
// folder is refused with kNotRegularReason before it is opened; the file is then opened without
// blocking and looked at again through the open descriptor (it may have been swapped meanwhile),
// and only then made a blocking file. Failures give the reason as text, the kind and the path.
class RegularFile {
public:
    static Result<RegularFile> openForReading(const std::string& path);
    // An existing file opened for writing, neither created nor emptied.
    static Result<RegularFile> openForWriting(const std::string& path);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    int fd() const { return fd_; }
    std::uint64_t size() const { return static_cast<std::uint64_t>(info_.st_size); }
    mode_t permissions() const { return info_.st_mode & 07777; }
    uid_t owner() const { return info_.st_uid; }
    gid_t group() const { return info_.st_gid; }

    // Reads `size` bytes from `offset`, fewer only where the file ends; the count read.
    Result<std::size_t> readAt(void* data, std::size_t size, std::uint64_t offset) const;
    // Hands the descriptor over to the caller, who closes it.
    int release();

private:
    RegularFile(int fd, const struct stat& info, std::string path)
        : fd_(fd), info_(info), path_(std::move(path)) {}
    static Result<RegularFile> open(const std::string& path, int access);

    int fd_ = -1;
    struct stat info_ {};
    std::string path_;  // as opened, for failures
};

}  // namespace mumblo
