#include "pictures/CaptureFrame.h"

#include <algorithm>

#include "platform/Colour.h"

namespace mumblo {

void CaptureFrame(const QImage& bitmap, PictureStoreArray& store, int set, int frame) {
    // LoadBitmap already gives Format_RGB32; anything else is brought to it once, not per pixel.
    const QImage picture = bitmap.format() == QImage::Format_RGB32
                               ? bitmap
                               : bitmap.convertToFormat(QImage::Format_RGB32);
    // Pixels x = 1 .. lastX and rows y = 1 .. lastY come from the bitmap; the rest is background.
    const int lastX = std::clamp(picture.width() - 1, 0, kPictureSide);
    const int lastY = std::clamp(picture.height() - 1, 0, kPictureSide);

    std::int32_t* cells = store.frameData(set, frame);
    for (int y = 1; y <= kPictureSide; ++y) {
        std::int32_t* row = cells + static_cast<std::ptrdiff_t>(y - 1) * kPictureSide;
        int x = 1;
        if (y <= lastY) {
            const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            for (; x <= lastX; ++x) {
                row[x - 1] = ToColourRef(line[x]);
            }
        }
        std::fill(row + (x - 1), row + kPictureSide, kCaptureBackground);
    }
}

}  // namespace mumblo
