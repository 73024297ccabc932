/*
 * Copies a rectangle of 32-bit pixels between two Qt images one row at a time with memcpy, after
 * clipping it to both images; a null or non-32-bit image leaves everything untouched.
 */
#include "platform/BlockCopy.h"

#include <QImage>
#include <algorithm>
#include <cstring>

namespace mumblo {

void BitBlt(QImage& destination, int dstX, int dstY, int width, int height, const QImage& source,
            int srcX, int srcY) {
    if (destination.isNull() || source.isNull() || destination.depth() != 32 ||
        source.depth() != 32) {
        return;
    }
    // Clip the block against the top-left edges of both images, then against the far edges.
    const int shiftX = std::max({0, -dstX, -srcX});
    const int shiftY = std::max({0, -dstY, -srcY});
    // Both corners move by the same shift so source and destination pixels stay paired: dstX = -3,
    // srcX = 5 gives shift 3, so dstX 0, srcX 8 and three fewer columns.
    dstX += shiftX;
    srcX += shiftX;
    dstY += shiftY;
    srcY += shiftY;
    width = std::min({width - shiftX, destination.width() - dstX, source.width() - srcX});
    height = std::min({height - shiftY, destination.height() - dstY, source.height() - srcY});
    if (width <= 0 || height <= 0) {
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        std::memcpy(destination.scanLine(dstY + y) + dstX * 4,
                    source.constScanLine(srcY + y) + srcX * 4, rowBytes);
    }
}

}  // namespace mumblo
