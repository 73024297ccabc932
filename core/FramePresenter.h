#pragma once

namespace mumblo {

// The eight frame surfaces as the handlers see them: paint every set from the picture store, and
// copy one frame onto the main window. Implemented by pictures/FrameSurfaces.
class FramePresenter {
public:
    virtual ~FramePresenter() = default;
    // Paints frames 1 and 2 of sets 1 to 4 from the whole picture store.
    virtual void RenderPictureSets() = 0;
    // Copies the surface of (set 1..4, frame 1..2) onto the window's top-left 400 x 400 block.
    // Any other set or frame does nothing.
    virtual void PresentFrame(int set, int frame) = 0;
};

}  // namespace mumblo
