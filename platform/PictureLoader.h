#pragma once

#include <QImage>
#include <string>

#include "core/Result.h"

namespace mumblo {

// Decodes a picture file of any format Qt reads (BMP, PNG, JPEG, GIF...), told by its content, not
// by its name. Bitmaps go through LoadBitmap, so they give the pixels the window's capture gives.
// The picture comes back in Format_RGB32, top-left at (0, 0), unscaled; transparent parts are laid
// over `background` (0xAARRGGBB). A file that is gone, damaged, too large, in no known format or
// no regular file (a pipe or device is never waited on) gives a message naming the file, with the
// kind and `path`.
Result<QImage> LoadPicture(const std::string& path, QRgb background);

}  // namespace mumblo
