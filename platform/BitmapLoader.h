#pragma once

#include <QFile>
#include <QImage>
#include <string>

#include "core/Result.h"

namespace mumblo {

// Decodes the bitmap file at `path` with Qt's image reader (every BMP variant: 1 to 32 bits,
// RLE4/RLE8, bit fields, top-down, V4/V5 headers). The picture comes back in Format_RGB32, top-left
// at (0, 0), unscaled. A file that is gone, damaged, cut short (missing pixel data), no regular
// file (a pipe or device is never waited on) or no bitmap gives a message naming the file, with
// the kind (the file's own, Damaged, or TooLarge for a size beyond Qt's allocation limit) and
// `path`.
Result<QImage> LoadBitmap(const std::string& path);

// Opens the regular file (or link to one) at `path` for reading as `file`, never waiting: a
// folder, pipe, socket or device is refused. A failure's kind says why; its message is the reason.
Result<> OpenForReading(const std::string& path, QFile& file);

// The loaders' failure for the picture at `path`: "The picture "<file name>" cannot be loaded: it
// is missing, damaged or not a <what>.", with `kind` and `path`.
Failure CannotLoad(const std::string& path, ErrorKind kind, const char* what);

}  // namespace mumblo
