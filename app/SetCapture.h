#pragma once

#include "core/AppState.h"
#include "core/FileSelection.h"
#include "core/ScreenChanger.h"
#include "platform/MessageBoxService.h"

namespace mumblo {

// The picture-set screen's capture button: reads the two selected bitmaps into the next set of the
// picture store, then asks whether to create another set or, after the fourth, moves on to the
// sound screen. A file that cannot be loaded as a bitmap is named in a notice, and the count, the
// store and the screen stay as they were.
class SetCapture {
public:
    SetCapture(AppState& state, MessageBoxService& boxes, ScreenChanger& screens);

    // The click, with the selections of the first and the second file list.
    void click(const FileSelection& first, const FileSelection& second);

private:
    AppState& state_;
    MessageBoxService& boxes_;
    ScreenChanger& screens_;
};

}  // namespace mumblo
