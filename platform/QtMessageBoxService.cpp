#include "platform/QtMessageBoxService.h"

#include <QMessageBox>
#include <QWidget>

namespace mumblo {

int QtMessageBoxService::MsgBox(const std::string& text, int style, const std::string& title) {
    const bool yesNo = (style & kButtonsMask) == MB_YESNO;
    // The user closed the window while a handler still ran (a waiting sound, say): the program
    // is ending, so no box appears over nothing and the question counts as declined.
    if (parent_ != nullptr && !parent_->isVisible()) {
        return yesNo ? IDNO : IDOK;
    }
    QMessageBox box(parent_);
    box.setWindowTitle(title.empty() ? QStringLiteral("Mumblo") : QString::fromStdString(title));
    box.setText(QString::fromStdString(text));
    if (yesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    box.setIcon((style & kIconMask) == MB_ICONQUESTION ? QMessageBox::Question
                                                       : QMessageBox::NoIcon);
    const int answer = box.exec();
    if (!yesNo) {
        return IDOK;
    }
    return answer == QMessageBox::Yes ? IDYES : IDNO;
}

}  // namespace mumblo
