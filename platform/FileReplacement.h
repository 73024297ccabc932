#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Result.h"

namespace mumblo {

class RegularFile;

// The new content of the file at `path`, prepared completely before it takes that name, so that
// a failure at any step (full disk, file-size limit, no permission, an error while reading what is
// copied in) leaves an existing file at `path` as it was.
//
// The content is written into a nameless file in the folder of `path` where the file system
// allows one (it vanishes by itself when the program dies), else into a hidden temporary (the
// platform's one form, which RemoveStaleTemporaries clears away once nobody holds it). place()
// gives it the name `path`. A replacement dropped before place() leaves nothing behind.
//
// When the folder can take no new file but a file at `path` may be written, the content goes
// straight into that file instead (inPlace()): space is reserved first, so that a full disk or a
// size limit fails before any byte changes, and nothing beyond what is written is cut off.
//
// Every step fails with the reason as text, its kind and `path`.
class FileReplacement {
public:
    explicit FileReplacement(std::string path);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Makes the file to write. A regular file already at `path` hands on its permissions and,
    // where the system allows it, its owner and group; anything else there but a regular file is
    // refused.
    Result<> create();
    // Whether writes go straight into the existing file.
    bool inPlace() const { return inPlace_; }

    // In place, makes sure that the first `size` bytes have room on disk before any is written.
    Result<> reserve(std::uint64_t size);
    Result<> writeAt(const void* data, std::size_t size, std::uint64_t offset);
    // Copies what `source` holds from `offset` to its end to the same offsets, in bounded memory;
    // holes in the source stay holes in a new file (in place they are written as zeros).
    Result<> copyFrom(const RegularFile& source, std::uint64_t offset);
    // Cuts the file to `size` bytes (or extends it with a hole).
    Result<> resize(std::uint64_t size);
    // Flushes what is written so far to disk.
    Result<> sync();
    // Flushes the file and gives it the name `path`, replacing what was there; then flushes the
    // folder so that the new name lasts. In place, only flushes. A failure of the folder's flush
    // comes after the new file took the name: it may then not outlast a crash.
    Result<> place();
    // Flushes the file and gives it a hidden name in its folder, where a later program can find it
    // (JournalledChange); that name. It stays locked until place() or the end of the replacement.
    // Not in place.
    Result<std::string> stage();

private:
    void discard();

    std::string path_;
    std::string folder_;
    std::string temporary_;  // the hidden name, while the file has one
    int fd_ = -1;
    bool inPlace_ = false;
};

// Makes `bytes` the whole content of the file at `path`, through a FileReplacement.
Result<> WriteFileReplacing(const std::string& path, std::string_view bytes);

// Removes the hidden temporaries that writers into `folder` (saves, copies, pending outputs)
// leave behind when they are killed: files and folders of this user named ".mumblo-save-" and 16
// hex digits that no writer holds locked (where locks tell nothing, once they are an hour old),
// and files named ".mumblo-" and 16 hex digits, which exports of earlier versions made without a
// lock, once they are an hour old. Only for a caller that holds the folder's FolderLock, so that
// no temporary of a running save of an earlier version goes.
void RemoveStaleTemporaries(const std::string& folder);

// An advisory lock on a folder, held by one save at a time among the programs that take it, so
// that two saves of the same name cannot interleave. Waits a few seconds for another holder.
class FolderLock {
public:
    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // Nothing on success; else the reason. A file system without locks gives a lock that holds
    // nothing (held() is false) rather than a failure.
    Result<> acquire(const std::string& folder);
    bool held() const { return held_; }
    ~FolderLock();

private:
    int fd_ = -1;
    bool held_ = false;
};

}  // namespace mumblo
