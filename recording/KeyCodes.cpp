/*
 * Only main-row digits and letters pass, their Qt codes being their character codes; every other
 * key gives 0.
 */
#include "recording/KeyCodes.h"

#include <QKeyEvent>

namespace mumblo {

int VirtualKeyCode(const QKeyEvent& event) {
    const int key = event.key();
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) {
        return key;
    }
    return 0;
}

}  // namespace mumblo
