#pragma once

#include <memory>
#include <string>

#include "core/Result.h"

namespace mumblo {

class FileReplacement;

// A copy of the file `from` that is to replace the file `to`, prepared completely (written and
// flushed, under a temporary name) before place() puts it there. The copy keeps the permissions,
// and where allowed the owner, of a file it replaces; holes in the source stay holes.
class FileCopy {
public:
    FileCopy(std::string from, std::string to);
    ~FileCopy();

    // Reads the source and writes the copy. A failure's path names the file at fault (`from` when
    // it could not be read, `to` when the copy could not be written) and its message the reason;
    // nothing at `to` has changed.
    Result<> prepare();
    // Gives the prepared copy the name `to`; a failure names `to`.
    Result<> place();
    // The prepared copy, to be put in place by a JournalledChange instead of place().
    FileReplacement& prepared() { return *copy_; }

    const std::string& from() const { return from_; }
    const std::string& to() const { return to_; }

private:
    std::string from_;
    std::string to_;
    std::unique_ptr<FileReplacement> copy_;
};

// Makes `to` a copy of `from`, replacing a file of that name: prepare() and place() together.
// A failure never truncates or damages an existing `to`, and leaves no temporary file behind; it
// names the file that could not be read or written.
Result<> CopyFileReplacing(const std::string& from, const std::string& to);

}  // namespace mumblo
