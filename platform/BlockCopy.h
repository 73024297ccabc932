#pragma once

class QImage;

namespace mumblo {

// Copies the width x height block at (srcX, srcY) of `source` to (dstX, dstY) of `destination`,
// as a plain source copy. The block is clipped to both images; what falls outside either is not
// copied. Both images must have the same format, 32 bits per pixel (Format_RGB32). Stands in for
// the platform's block transfer; it reports nothing.
void BitBlt(QImage& destination, int dstX, int dstY, int width, int height, const QImage& source,
            int srcX, int srcY);

}  // namespace mumblo
