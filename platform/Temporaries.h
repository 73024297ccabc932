#pragma once

#include <cstddef>
#include <string>

#include "core/Result.h"

// The hidden temporaries of the platform's writers (FileReplacement, PendingOutput); for the
// platform's own files.
//
// Every temporary is named ".mumblo-save-" and 16 hex digits and lies beside the file or folder it
// is to become. Its maker holds an advisory lock on it for as long as it is in use, so that
// RemoveStaleTemporaries (FileReplacement.h) tells those that killed programs left behind from
// those still being written, whichever writer made them. Failures concern `target`, the file or
// folder the temporary is to become.
namespace mumblo::temporaries {

// The prefix of every temporary's name; 16 lower-case hex digits follow it.
inline constexpr char kPrefix[] = ".mumblo-save-";
inline constexpr std::size_t kDigits = 16;

// Whether the file name `name` is `prefix` followed by exactly kDigits lower-case hex digits.
bool HasHiddenForm(const char* name, const char* prefix);

// The folder that `path` lies in ("." for a bare name); trailing slashes are not names.
std::string FolderOf(const std::string& path);

// A new temporary, open and locked: `fd` (read and write for a file, read-only for a folder) and
// its path.
struct Temporary {
    int fd = -1;
    std::string path;
};
Result<Temporary> MakeFile(const std::string& folder, const std::string& target);
Result<Temporary> MakeFolder(const std::string& folder, const std::string& target);

// Removes the files in the folder open as `folder` (a folder inside stays).
void RemoveFilesIn(int folder);

// Locks a nameless file (made with O_TMPFILE) before it gets a name, as MakeFile locks its files.
void LockNameless(int fd);
// Gives the open nameless file `fd` a new temporary name in `folder`; that name.
Result<std::string> Name(int fd, const std::string& folder, const std::string& target);

// Flushes the names in `folder` (a rename into it) to disk. A folder that cannot be opened, or a
// file system that cannot flush folders, is no failure: nothing more can be done for the names.
Result<> SyncFolder(const std::string& folder, const std::string& target);

}  // namespace mumblo::temporaries
