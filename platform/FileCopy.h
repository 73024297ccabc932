#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/Result.h"

namespace mumblo {

class FileReplacement;

// A copy of the file `from` that is to replace the file `to`, prepared completely (written and
// flushed, under a temporary name) before place() puts it there. The copy keeps the permissions,
// and where allowed the owner, of a file it replaces; holes in the source stay holes.
class FileCopy {
public:
    enum class Outcome { Ready, SourceUnreadable, TargetUnwritable };

    FileCopy(std::string from, std::string to);
    ~FileCopy();

    // Reads the source and writes the copy. On failure message() names the file that could not
    // be read or written, and nothing at `to` has changed.
    Outcome prepare();
    const std::string& message() const { return message_; }
    // Gives the prepared copy the name `to`. Nothing on success, else a message naming `to`.
    Result<> place();

private:
    std::string cannotWrite(const std::string& reason) const;

    std::string from_;
    std::string to_;
    std::unique_ptr<FileReplacement> copy_;
    std::string message_;
};

// Makes `to` a copy of `from`, replacing a file of that name: prepare() and place() together.
// A failure never truncates or damages an existing `to`, and leaves no temporary file behind.
// Returns nothing on success, else a message for the user naming the file that could not be read
// or written.
Result<> CopyFileReplacing(const std::string& from, const std::string& to);

}  // namespace mumblo
