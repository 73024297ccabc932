#include "pictures/FrameSurfaces.h"

#include "platform/BlockCopy.h"
#include "platform/Colour.h"

namespace mumblo {

namespace {
constexpr std::size_t slot(int set, int frame) {
    return static_cast<std::size_t>((set - 1) * kFrameCount + (frame - 1));
}
}  // namespace

FrameSurfaces::FrameSurfaces(const PictureStoreArray& store, QImage& window,
                             std::function<void()> windowChanged)
    : store_(store), window_(window), windowChanged_(std::move(windowChanged)) {}

void FrameSurfaces::RenderPictureSets() {
    if (!created_) {
        for (QImage& image : surfaces_) {
            image = QImage(kPictureSide, kPictureSide, QImage::Format_RGB32);
            image.fill(kBackground);
        }
        created_ = true;
    }
    // Surface pixel (X - 1, Y - 1) takes the colour stored at row Y, column X: one store row
    // becomes one scan line, so each frame is a straight run of 400 conversions per line.
    for (int set = 1; set <= kSetCount; ++set) {
        for (int frame = 1; frame <= kFrameCount; ++frame) {
            QImage& image = surfaces_[slot(set, frame)];
            const std::int32_t* source = store_.frameData(set, frame);
            for (int y = 0; y < kPictureSide; ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                const std::int32_t* row = source + static_cast<std::ptrdiff_t>(y) * kPictureSide;
                for (int x = 0; x < kPictureSide; ++x) {
                    line[x] = ToQRgb(row[x]);
                }
            }
        }
    }
}

void FrameSurfaces::PresentFrame(int set, int frame) {
    // A damaged talk file can ask for a set or frame that does not exist: nothing is shown then.
    if (!created_ || set < 1 || set > kSetCount || frame < 1 || frame > kFrameCount) {
        return;
    }
    BitBlt(window_, 0, 0, kPictureSide, kPictureSide, surfaces_[slot(set, frame)], 0, 0);
    if (windowChanged_) {
        windowChanged_();
    }
}

const QImage& FrameSurfaces::surface(int set, int frame) const {
    static const QImage none;
    if (set < 1 || set > kSetCount || frame < 1 || frame > kFrameCount) {
        return none;
    }
    return surfaces_[slot(set, frame)];
}

}  // namespace mumblo
