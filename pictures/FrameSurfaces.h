#pragma once

#include <QImage>
#include <array>
#include <functional>

#include "core/AppState.h"
#include "core/FramePresenter.h"

namespace mumblo {

// The eight hidden 400 x 400 frame surfaces (frames 1 and 2 of sets 1 to 4) and the copy of one
// of them onto the main window. The surfaces are created, holding the window background colour,
// at the first painting and keep their content until the next painting.
class FrameSurfaces : public FramePresenter {
public:
    // `store` is painted from; `window` is the main window's picture, which PresentFrame copies
    // onto at (0, 0) before calling `windowChanged` (the window then repaints).
    FrameSurfaces(const PictureStoreArray& store, QImage& window,
                  std::function<void()> windowChanged);

    void RenderPictureSets() override;
    void PresentFrame(int set, int frame) override;

    // Whether the first painting has happened (the surfaces exist).
    bool created() const { return created_; }
    // The surface of (set 1..4, frame 1..2); a null image before the first painting.
    const QImage& surface(int set, int frame) const;

    // The colour the surfaces hold before their first painting.
    static constexpr QRgb kSurfaceBackground = 0xFFFFFFFF;

private:
    const PictureStoreArray& store_;
    QImage& window_;
    std::function<void()> windowChanged_;
    std::array<QImage, kSetCount * kFrameCount> surfaces_;
    bool created_ = false;
};

}  // namespace mumblo
