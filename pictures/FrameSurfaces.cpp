#include "pictures/FrameSurfaces.h"

#include "platform/BlockCopy.h"
#include "platform/Colour.h"

namespace mumblo {

namespace {

// One store row to one scan line. A plain loop that the compiler vectorises; on processors with
// AVX2 a second build of it handles eight pixels a step (chosen once, when the program loads).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void ConvertRow(const std::int32_t* __restrict colours, QRgb* __restrict line, int count) {
    for (int x = 0; x < count; ++x) {
        line[x] = ToQRgb(colours[x]);
    }
}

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
            image.fill(kSurfaceBackground);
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
                ConvertRow(source + static_cast<std::ptrdiff_t>(y) * kPictureSide,
                           reinterpret_cast<QRgb*>(image.scanLine(y)), kPictureSide);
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
