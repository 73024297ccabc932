#pragma once

#include <QImage>

#include "studio/EditSession.h"

namespace mumblo::studio {

// How a picture of any size fills the 400 x 400 of a frame.
enum class Fit {
    Contain,  // scaled to fit whole, centred on the capture background
    Cover,    // scaled to fill the frame, centred, the overflow cut off
    Crop,     // unscaled, as the window's capture takes it
};

// The frame's colours (0x00BBGGRR, rows then columns) of `picture` fitted by `fit`.
FramePixels FitPicture(const QImage& picture, Fit fit);

}  // namespace mumblo::studio
