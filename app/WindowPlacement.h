#pragma once

namespace mumblo {

constexpr int kTwipsPerPixel = 15;

// The edge (left or top) in pixels that centres a window of `windowPixels` on a screen of
// `screenPixels`: screen / 2 - window / 2, both halves computed in twips in single precision,
// not clamped to the screen (a screen smaller than the window gives a negative edge).
int CentredEdge(int screenPixels, int windowPixels);

}  // namespace mumblo
