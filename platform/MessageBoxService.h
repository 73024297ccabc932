#pragma once

#include <string>

namespace mumblo {

// Message-box styles and answers as the handlers use them. A style is a set of buttons plus an
// icon, each in its own bits.
constexpr int MB_OK = 0;               // an OK button only
constexpr int MB_YESNO = 4;            // Yes and No, no icon
constexpr int MB_ICONQUESTION = 0x20;  // a question-mark icon
constexpr int MB_YESNO_QUESTION = MB_YESNO | MB_ICONQUESTION;
constexpr int kButtonsMask = 0x0F;  // the bits of a style that choose the buttons
constexpr int kIconMask = 0xF0;     // the bits of a style that choose the icon
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The program's modal message boxes. Behind an interface so that tests answer the boxes without a
// person.
class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // Shows `text` modally and returns the answer: IDOK, IDYES or IDNO. An empty title shows the
    // application title "Mumblo".
    virtual int MsgBox(const std::string& text, int style = MB_OK,
                       const std::string& title = {}) = 0;
};

}  // namespace mumblo
