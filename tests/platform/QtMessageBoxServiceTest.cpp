#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "platform/QtMessageBoxService.h"

namespace mumblo {
namespace {

struct Seen {
    QString title;
    QString text;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Shows one real box and answers it with `key` once it is up, remembering what it showed.
int showAndAnswer(QtMessageBoxService& boxes, const std::string& text, int style,
                  const std::string& title, Qt::Key key, Seen& seen) {
    QTimer::singleShot(50, [&seen, key] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        seen.title = box->windowTitle();
        seen.text = box->text();
        for (QAbstractButton* button : box->buttons()) {
            seen.buttons << button->text().remove('&');
        }
        seen.buttons.sort();
        seen.icon = box->icon();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &press);
    });
    return boxes.MsgBox(text, style, title);
}

TEST(QtMessageBoxService, StylesTitlesAndAnswers) {
    QWidget window;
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

TEST(QtMessageBoxService, NoBoxOnceTheWindowIsClosed) {
    QWidget window;
    QtMessageBoxService boxes(&window);  // never shown, as after the user closed it
    EXPECT_EQ(boxes.MsgBox("Accept Sound?", MB_YESNO_QUESTION, "Natterbox"), IDNO);
    EXPECT_EQ(boxes.MsgBox("1 Minute Limit Reached"), IDOK);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace mumblo
