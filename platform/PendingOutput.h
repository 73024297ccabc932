#pragma once

#include <string>

#include "core/Result.h"

namespace mumblo {

// An output made by code that needs a name to write to (a library that opens, seeks and closes
// the file itself), or a folder of files, that takes its name only once complete. It is made under
// a hidden temporary name beside `path` (the platform's one form of temporary, see
// RemoveStaleTemporaries), so an unwritable folder is refused before any work; commit() flushes
// it and renames it over `path`; dropping it uncommitted removes it and every file written into
// it.
//
// A file replaces only a regular file (never a folder, a pipe or a device); a folder replaces only
// a missing or an empty folder. What stands at `path` is looked at when the output is made and
// again at commit(); when the output may not replace it, the failure's kind is NotRegularFile.
// Other failures give the system's reason in lower case without a full stop, its kind and `path`.
class PendingOutput {
public:
    enum class Form { File, Folder };

    static Result<PendingOutput> create(std::string path, Form form);
    PendingOutput(PendingOutput&& other) noexcept;
    PendingOutput& operator=(PendingOutput&& other) noexcept;
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;
    ~PendingOutput();

    // Where to write: the temporary file (empty), or the temporary folder to fill with files.
    const std::string& temporaryPath() const { return temporary_; }

    // Flushes what was written (the file; or every file in the folder, then the folder), renames
    // it over `path` and flushes the folder of `path`. Once only. After a failure the output is
    // still pending, unless only the last flush failed: the output then has its name, which may
    // not outlast a crash.
    Result<> commit();

private:
    PendingOutput(std::string path, Form form, int fd, std::string temporary);
    void discard();

    std::string path_;
    Form form_ = Form::File;
    int fd_ = -1;            // open on the temporary (and locking it) until commit() or drop
    std::string temporary_;  // while the output has its hidden name
};

}  // namespace mumblo
