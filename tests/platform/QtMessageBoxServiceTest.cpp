/*
 * Checks QtMessageBoxService by showing real modal QMessageBoxes. A 50 ms single-shot timer, run
 * by the box's own event loop, records what the box shows in a Seen and answers it with a key
 * press. The cases check the style constants against button labels, icon and return value, an
 * empty title falling back to a fixed default, text shown as plain text within the screen's width,
 * and MsgBox returning at once with the negative answer when the parent window is not visible.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "platform/QtMessageBoxService.h"

namespace mumblo {
namespace {

struct Seen {
    QString title;
    QString text;
    QStringList buttons;
    // The defaults stay in place when the timer finds no box, so the comparisons then fail.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    int width = 0;
};

// Shows one real box and answers it with `key` once it is up, remembering what it showed.
int showAndAnswer(QtMessageBoxService& boxes, const std::string& text, int style,
                  const std::string& title, Qt::Key key, Seen& seen) {
    // The timer is set before MsgBox is called, because MsgBox does not return until the box is
    // closed.
    QTimer::singleShot(50, [&seen, key] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // If no modal box is up, nothing is recorded or answered.
        if (box == nullptr) {
            return;
        }
        seen.title = box->windowTitle();
        seen.text = box->text();
        for (QAbstractButton* button : box->buttons()) {
            // Removing '&' drops the mnemonic markers, so labels compare as plain words.
            seen.buttons << button->text().remove('&');
        }
        // Sorted so the check does not depend on the order the style lays the buttons out.
        seen.buttons.sort();
        seen.icon = box->icon();
        seen.format = box->textFormat();
        seen.width = box->frameGeometry().width();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // sendEvent delivers the key press at once. In the cases, Return gives the Yes/OK answer
        // and Escape gives No.
        QCoreApplication::sendEvent(box, &press);
    });
    return boxes.MsgBox(text, style, title);
}

TEST(QtMessageBoxService, StylesTitlesAndAnswers) {
    QWidget window;
    // The window is shown, because a window that is not visible makes MsgBox answer without a box,
    // as the last test checks.
    window.show();
    QtMessageBoxService boxes(&window);
    struct Case {
        int style;
        const char* title;
        Qt::Key key;
        int answer;
        const char* shownTitle;
        QStringList buttons;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {MB_OK, "", Qt::Key_Return, IDOK, "Mumblo", {"OK"}, QMessageBox::NoIcon},
        {MB_YESNO, "", Qt::Key_Return, IDYES, "Mumblo", {"No", "Yes"}, QMessageBox::NoIcon},
        {MB_YESNO, "", Qt::Key_Escape, IDNO, "Mumblo", {"No", "Yes"}, QMessageBox::NoIcon},
        {MB_YESNO_QUESTION,
         "Natterbox",
         Qt::Key_Escape,
         IDNO,
         "Natterbox",
         {"No", "Yes"},
         QMessageBox::Question},
        {MB_YESNO_QUESTION,
         "Natterbox",
         Qt::Key_Return,
         IDYES,
         "Natterbox",
         {"No", "Yes"},
         QMessageBox::Question},
    };
    for (const Case& c : cases) {
        Seen seen;
        EXPECT_EQ(showAndAnswer(boxes, "Accept Sound?", c.style, c.title, c.key, seen), c.answer)
            << c.style;
        EXPECT_EQ(seen.title, QString::fromUtf8(c.shownTitle));
        EXPECT_EQ(seen.text, QStringLiteral("Accept Sound?"));
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(seen.icon, c.icon);
    }
}

TEST(QtMessageBoxService, TextIsShownAsItStandsAndLongPathsWrapWithinTheScreen) {
    QWidget window;
    window.show();
    QtMessageBoxService boxes(&window);
    // The 300 'n' characters contain no space, so any wrapping has to break inside the name
    // itself.
    const std::string longPath = "/home/user/" + std::string(300, 'n') + ".mbl";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"markup in a name",
         "The file \"/tmp/<h1>big.mbl\" is not a Mumblo talk file or it is "
         "damaged."},
        {"a 300-character name",
         "The file \"" + longPath + "\" is not a Mumblo talk file or it is damaged."},
    };
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    for (const auto& c : cases) {
        Seen seen;
        showAndAnswer(boxes, c.text, MB_OK, "", Qt::Key_Return, seen);
        EXPECT_EQ(seen.format, Qt::PlainText) << c.what;
        // Every character is there, break opportunities aside.
        EXPECT_EQ(seen.text.remove(QChar(0x200B)).toStdString(), c.text) << c.what;
        // frameGeometry includes the window frame, so the whole box must fit within the available
        // screen width.
        EXPECT_LE(seen.width, screenWidth) << c.what;
    }
}

TEST(QtMessageBoxService, NoBoxOnceTheWindowIsClosed) {
    QWidget window;
    QtMessageBoxService boxes(&window);  // never shown, as after the user closed it
    // With no visible window, the negative answer comes back at once, with no timer needed to
    // close a box: IDNO for a yes/no question.
    EXPECT_EQ(boxes.MsgBox("Accept Sound?", MB_YESNO_QUESTION, "Natterbox"), IDNO);
    // With the default style and title, the answer is IDOK.
    EXPECT_EQ(boxes.MsgBox("1 Minute Limit Reached"), IDOK);
    // No modal box was opened by either call.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace mumblo
