#include "app/SetCapture.h"

#include <string>

#include "pictures/CaptureFrame.h"
#include "platform/BitmapLoader.h"

namespace mumblo {

SetCapture::SetCapture(AppState& state, MessageBoxService& boxes, ScreenChanger& screens)
    : state_(state), boxes_(boxes), screens_(screens) {}

void SetCapture::click(const FileSelection& first, const FileSelection& second) {
    if (!first.hasSelection() || !second.hasSelection()) {
        boxes_.MsgBox("Please Select Two Pictures");
        return;
    }
    // The screen starts at 0 sets and is left once the fourth is stored; a count outside 0..3 can
    // only come from a caller elsewhere, and its next set has no place in the store.
    if (state_.SetCount.toInt() < 0 || state_.SetCount.toInt() >= kSetCount) {
        return;
    }
    // Both files are decoded before anything is stored, so a file that cannot be loaded leaves
    // the count and the store as they were.
    Result<QImage> firstPicture = LoadBitmap(first.joinedPath());
    if (!firstPicture.ok()) {
        boxes_.MsgBox(firstPicture.error());
        return;
    }
    Result<QImage> secondPicture = LoadBitmap(second.joinedPath());
    if (!secondPicture.ok()) {
        boxes_.MsgBox(secondPicture.error());
        return;
    }

    ++state_.SetCount;
    const int set = state_.SetCount.toInt();
    CaptureFrame(firstPicture.value(), state_.PictureStore, set, 1);
    CaptureFrame(secondPicture.value(), state_.PictureStore, set, 2);

    if (set == kSetCount) {
        boxes_.MsgBox("Maximum of 4 Picture Sets have been created");
        screens_.changeScreen(Screen::ChooseSound);
        return;
    }
    const std::string question =
        "You have created " + std::to_string(set) + " Picture Set(s)! Create another?";
    if (boxes_.MsgBox(question, MB_YESNO) == IDNO) {
        screens_.changeScreen(Screen::ChooseSound);
    }
}

}  // namespace mumblo
