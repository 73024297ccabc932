/*
 * Table-driven test of VirtualKeyCode. Each case builds a key-press QKeyEvent from a Qt key,
 * modifiers and a native scan code, and expects a code, with 0 meaning no code. The table expects
 * letters to give the same code with or without Shift or Ctrl. Shifted symbols on the digit row
 * are expected to give their digit's code through the scan code, and keypad digits a code of their
 * own. Symbols without a digit-row scan code, keypad keys without Num Lock, Shift alone and space
 * are expected to give 0.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "app/KeyTranslation.h"

namespace mumblo {
namespace {

TEST(VirtualKeyCodeTest, LettersAndMainRowDigitsWhateverTheShiftState) {
    struct Case {
        const char* label;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;  // XKB keycode as X11 and Wayland report it; 0 when unknown
        int code;
    };
    const Case cases[] = {
        {"Z", Qt::Key_Z, Qt::NoModifier, 52, 90},
        {"Shift+Z", Qt::Key_Z, Qt::ShiftModifier, 52, 90},
        {"Ctrl+Z without scan code", Qt::Key_Z, Qt::ControlModifier, 0, 90},
        {"A", Qt::Key_A, Qt::NoModifier, 38, 65},
        {"1", Qt::Key_1, Qt::NoModifier, 10, 49},
        {"4", Qt::Key_4, Qt::NoModifier, 13, 52},
        {"Shift+1 reported as !", Qt::Key_Exclam, Qt::ShiftModifier, 10, 49},
        {"Shift+4 reported as $", Qt::Key_Dollar, Qt::ShiftModifier, 13, 52},
        {"Shift+0 reported as )", Qt::Key_ParenRight, Qt::ShiftModifier, 19, 48},
        {"unshifted 1 of a layout that reports &", Qt::Key_Ampersand, Qt::NoModifier, 10, 49},
        {"! without scan code", Qt::Key_Exclam, Qt::ShiftModifier, 0, 0},
        {"! from a key off the digit row", Qt::Key_Exclam, Qt::NoModifier, 61, 0},
        {"keypad 1", Qt::Key_1, Qt::KeypadModifier, 87, 97},
        {"keypad 4 with Shift", Qt::Key_4, Qt::KeypadModifier | Qt::ShiftModifier, 83, 100},
        {"keypad 1 without Num Lock", Qt::Key_End, Qt::KeypadModifier, 87, 0},
        {"Shift alone", Qt::Key_Shift, Qt::ShiftModifier, 50, 0},
        {"space", Qt::Key_Space, Qt::NoModifier, 65, 0},
    };
    for (const Case& c : cases) {
        // The arguments are the event type, key, modifiers, native scan code, native virtual key
        // and native modifiers; the last two are 0.
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.scanCode, 0, 0);
        // The label is streamed so that a failure names its case.
        EXPECT_EQ(VirtualKeyCode(event), c.code) << c.label;
    }
}

}  // namespace
}  // namespace mumblo
