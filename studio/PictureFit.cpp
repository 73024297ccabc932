/*
 * Turns a picture of any size into the colours of one frame. For Contain and Cover, the picture is
 * scaled and centred onto a canvas filled with the capture background, placed one pixel in because
 * that is where the capture starts reading. Crop hands the picture over unchanged. CaptureFrame
 * then reads the result into frame 1 of set 1 in a scratch picture store, and those colours are
 * copied out.
 */
#include "studio/PictureFit.h"

#include <QPainter>
#include <algorithm>
#include <cstring>
#include <memory>

#include "pictures/CaptureFrame.h"
#include "platform/Colour.h"

namespace mumblo::studio {

FramePixels FitPicture(const QImage& picture, Fit fit) {
    QImage source = picture;
    // A null picture skips fitting and goes to CaptureFrame as it is, whatever the fit.
    if (fit != Fit::Crop && !picture.isNull()) {
        // The capture reads bitmap pixels from (1, 1): the fitted picture is laid there.
        QImage fitted(kPictureSide + 1, kPictureSide + 1, QImage::Format_RGB32);
        fitted.fill(ToQRgb(kCaptureBackground));
        // For an 800 x 400 picture, Contain gives 400 x 200, drawn at y = 1 + 100. Cover gives 800
        // x 400, drawn at x = 1 - 200 and clipped to the frame.
        const QSize size = picture.size().scaled(
            kPictureSide, kPictureSide,
            fit == Fit::Contain ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
        // The minimum of 1 keeps the scaled size from reaching zero for very thin pictures.
        const QImage scaled = picture.scaled(std::max(1, size.width()), std::max(1, size.height()),
                                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&fitted);
        painter.setClipRect(1, 1, kPictureSide, kPictureSide);
        painter.drawImage(1 + (kPictureSide - scaled.width()) / 2,
                          1 + (kPictureSide - scaled.height()) / 2, scaled);
        painter.end();
        source = fitted;
    }
    auto store = std::make_unique<PictureStoreArray>();
    CaptureFrame(source, *store, 1, 1);
    const std::int32_t* first = store->frameData(1, 1);
    return FramePixels(first, first + PictureStoreArray::kFrameElements);
}

}  // namespace mumblo::studio
