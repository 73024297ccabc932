#pragma once

#include <string>
#include <string_view>

namespace mumblo::cli {

// Outputs are never left half-written: they are made under a hidden temporary name in the
// target's folder and renamed over the target only once complete. Failures throw CommandFailure
// naming the target.

// Writes `bytes` as the whole file at `path` (through the platform's replacement file: temporary
// file, flush, rename).
void WriteOutputFile(const std::string& path, std::string_view bytes);

// An output made by code that needs a name to write to (a library that opens, seeks and closes
// the file itself), or a folder of files. The temporary file or folder is created by the
// constructor, so an unwritable target is refused before any work; commit() renames it over
// `path`; dropping the object uncommitted removes it and everything written into it.
class PendingOutput {
public:
    enum class Kind { File, Folder };

    PendingOutput(std::string path, Kind kind);
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // Where to write: the temporary file, or the temporary folder to fill.
    const std::string& temporaryPath() const { return temporary_; }

    // Renames the finished output over `path`. A folder replaces only a missing or empty folder;
    // a file replaces a file, never a folder.
    void commit();

private:
    void discard();

    std::string path_;
    Kind kind_;
    std::string temporary_;
};

}  // namespace mumblo::cli
