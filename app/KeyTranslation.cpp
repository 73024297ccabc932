#include "app/KeyTranslation.h"

#include <QKeyEvent>

namespace mumblo {

namespace {

// The XKB keycodes (evdev code + 8) of the main row's keys 1 to 9 and 0, which is what
// QKeyEvent::nativeScanCode() reports under X11 and Wayland.
constexpr quint32 kXkbKey1 = 10;
constexpr quint32 kXkbKey0 = 19;

}  // namespace

int VirtualKeyCode(const QKeyEvent& event) {
    const int key = event.key();
    if (event.modifiers().testFlag(Qt::KeypadModifier)) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) {
            return VK_NUMPAD0 + (key - Qt::Key_0);
        }
        return 0;
    }
    // Qt reports letters upper-cased whatever Shift or Caps Lock did.
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) {
        return key;
    }
    // A digit key of the main row whose reported symbol is shifted ("!" for Shift+1, or a
    // layout's unshifted symbol): the physical key decides.
    const quint32 scanCode = event.nativeScanCode();
    if (scanCode >= kXkbKey1 && scanCode < kXkbKey0) {
        return VK_1 + static_cast<int>(scanCode - kXkbKey1);
    }
    if (scanCode == kXkbKey0) {
        return VK_0;
    }
    return 0;
}

}  // namespace mumblo
