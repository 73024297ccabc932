#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace mumblo {

// A file written under a hidden temporary name in the folder of `path` and renamed over `path`
// only once it is complete and flushed to disk, so that a failure at any step (full disk, no
// permission, an error while reading what is copied in) leaves an existing file at `path` as it
// was. A replacement dropped before commit() removes its temporary file.
//
// Every step returns 0 on success or the errno of the failure.
class FileReplacement {
public:
    explicit FileReplacement(std::string path);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary file with the permissions a new file gets, or with `mode` when given
    // (to keep those of the file being replaced).
    int create(std::optional<mode_t> mode = std::nullopt);
    // Appends all `size` bytes.
    int write(const void* data, std::size_t size);
    // Flushes the temporary file, closes it and renames it over the target; then flushes the
    // folder so that the rename itself lasts.
    int commit();

private:
    void discard();

    std::string path_;
    std::string folder_;
    std::string temporary_;
    int fd_ = -1;
};

}  // namespace mumblo
