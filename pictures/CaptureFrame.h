#pragma once

#include <QImage>
#include <cstdint>

#include "core/AppState.h"

namespace mumblo {

// The capture surface's background: the platform's window background colour, which we take to be
// white. It fills every cell that the bitmap does not reach.
constexpr std::int32_t kCaptureBackground = 0x00FFFFFF;

// Stores one decoded bitmap as frame `frame` (1..2) of set `set` (1..4): the cell (row y, column
// x), for x and y from 1 to 400, receives bitmap pixel (x, y) as 0x00BBGGRR where the bitmap has
// that pixel (x < width, y < height), else kCaptureBackground. The bitmap's row 0 and column 0 are
// never read. Works a scan line at a time; a bitmap not in Format_RGB32 is converted first.
void CaptureFrame(const QImage& bitmap, PictureStoreArray& store, int set, int frame);

}  // namespace mumblo
