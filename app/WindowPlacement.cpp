/*
 * Halves screen and window in twips as floats, then rounds to pixels, halves away from zero: 1920
 * and 801 give 560.
 */
#include "app/WindowPlacement.h"

#include <cmath>

namespace mumblo {

int CentredEdge(int screenPixels, int windowPixels) {
    const float screenTwips = static_cast<float>(screenPixels * kTwipsPerPixel);
    const float windowTwips = static_cast<float>(windowPixels * kTwipsPerPixel);
    const float edgeTwips = screenTwips / 2.0f - windowTwips / 2.0f;
    return static_cast<int>(std::lround(edgeTwips / static_cast<float>(kTwipsPerPixel)));
}

}  // namespace mumblo
