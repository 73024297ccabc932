#include "platform/QtMessageBoxService.h"

#include <QMessageBox>
#include <QWidget>

namespace mumblo {

namespace {

constexpr int kLongestUnbroken = 40;  // characters of a path or name shown without a break

// The text with a break opportunity (an invisible zero-width space) after every "/" and within
// every longer run of characters without a space, so that a long path wraps inside the box rather
// than making it wider than the screen.
QString Breakable(const QString& text) {
    static const QChar kBreak(0x200B);
    QString out;
    out.reserve(text.size() + text.size() / 8);
    int run = 0;
    for (const QChar c : text) {
        out.append(c);
        if (c.isSpace()) {
            run = 0;
        } else if (c == QLatin1Char('/') || ++run >= kLongestUnbroken) {
            out.append(kBreak);
            run = 0;
        }
    }
    return out;
}

}  // namespace

int QtMessageBoxService::MsgBox(const std::string& text, int style, const std::string& title) {
    const bool yesNo = (style & kButtonsMask) == MB_YESNO;
    // The user closed the window while a handler still ran (a waiting sound, say): the program
    // is ending, so no box appears over nothing and the question counts as declined.
    if (parent_ != nullptr && !parent_->isVisible()) {
        return yesNo ? IDNO : IDOK;
    }
    QMessageBox box(parent_);
    box.setWindowTitle(title.empty() ? QStringLiteral("Mumblo") : QString::fromStdString(title));
    // Plain text: a file name such as "<h1>x.mbl" is shown as it stands.
    box.setTextFormat(Qt::PlainText);
    box.setText(Breakable(QString::fromStdString(text)));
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
