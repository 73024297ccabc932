/*
 * Holds references to the application state, message boxes and screen changer for set capture.
 */
#include "pictures/SetCapture.h"

namespace mumblo {

SetCapture::SetCapture(AppState& state, MessageBoxService& boxes, ScreenChanger& screens)
    : state_(state), boxes_(boxes), screens_(screens) {}

void SetCapture::click(const FileSelection&, const FileSelection&) {}

}  // namespace mumblo
