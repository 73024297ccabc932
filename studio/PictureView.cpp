/*
 * Converts a stored frame into an RGB32 image and shows one such image in a square widget of
 * kPictureSide, or twice that when doubled. Giving the widget the same image again does not
 * repaint it.
 */
#include "studio/PictureView.h"

#include <QPainter>

#include "core/Talk.h"
#include "platform/Colour.h"

namespace mumblo::studio {

QImage ImageOfFrame(const std::int32_t* colours) {
    QImage image(kPictureSide, kPictureSide, QImage::Format_RGB32);
    for (int row = 0; row < kPictureSide; ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int column = 0; column < kPictureSide; ++column) {
            // Colour (row, column) is read from index row * kPictureSide + column, and each one is
            // converted with ToQRgb.
            line[column] = ToQRgb(colours[row * kPictureSide + column]);
        }
    }
    return image;
}

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    setFixedSize(kPictureSide, kPictureSide);
    // paintEvent covers every pixel, either with grey or with the image, so Qt need not clear the
    // widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureView::setPicture(const QImage& picture) {
    // This compares cacheKey() rather than the pixels, so checking a new copy of an unchanged
    // image costs nothing.
    if (!picture_.isNull() && picture.cacheKey() == picture_.cacheKey()) {
        return;  // already on view (shared copies of one image keep its key)
    }
    picture_ = picture;
    update();
}

void PictureView::setDoubled(bool doubled) {
    doubled_ = doubled;
    const int side = doubled ? 2 * kPictureSide : kPictureSide;
    setFixedSize(side, side);
    update();
}

void PictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (picture_.isNull()) {
        painter.fillRect(rect(), Qt::darkGray);
        return;
    }
    // Doubled pixel for pixel, so that the edges stay sharp.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The picture is stretched to fill the widget, so it is drawn at kPictureSide or twice that,
    // following setDoubled().
    painter.drawImage(rect(), picture_);
}

}  // namespace mumblo::studio
