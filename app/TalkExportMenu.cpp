/*
 * Shows the open screen's right-click menu over a file-list row and carries out the choice: the
 * studio entry starts a separate process on the talk, and either export entry runs exportTalk.
 * exportTalk takes its captions, filter and suffix from TextsOf, asks for a target in a save
 * dialog, hands talk and target to ExportWithProgress with mumblo-talk's path, and reports the
 * outcome in a message box. showMenu returns only after the chosen action, an export included, has
 * ended.
 */
#include "app/TalkExportMenu.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidgetItem>
#include <QMenu>
#include <QProcess>

#include "app/FileList.h"
#include "app/Form1.h"
#include "platform/ExportProgress.h"

namespace mumblo {

namespace {

// The wording for one export kind: menu entry, dialog title, file-type filter, the suffix used as
// default extension and passed to the export, and the noun used in the outcome messages.
struct KindTexts {
    QString menu;
    QString title;
    QString filter;
    QString suffix;
    QString noun;
};

// Any kind other than Video gets the GIF texts.
KindTexts TextsOf(TalkExportMenu::Kind kind) {
    if (kind == TalkExportMenu::Kind::Video) {
        return {QStringLiteral("Export as video\u2026"), QStringLiteral("Export as video"),
                QStringLiteral("MP4 video (*.mp4)"), QStringLiteral("mp4"),
                QStringLiteral("video")};
    }
    return {QStringLiteral("Export as GIF\u2026"), QStringLiteral("Export as GIF"),
            QStringLiteral("GIF animation (*.gif)"), QStringLiteral("gif"), QStringLiteral("GIF")};
}

}  // namespace

TalkExportMenu::TalkExportMenu(Form1& form, MessageBoxService& boxes, QString tool)
    : form_(form), boxes_(boxes), tool_(std::move(tool)) {}

void TalkExportMenu::showMenu(const QPoint& position) {
    FileList* list = form_.File1();
    // Outside the open screen, or over empty space below the rows, no menu appears.
    if (form_.state().ScreenMode != Screen::OpenTalk || list->itemAt(position) == nullptr) {
        return;
    }
    const QString talk = list->path() + QStringLiteral("/") + list->itemAt(position)->text();
    QMenu menu(&form_);
    QAction* video = menu.addAction(TextsOf(Kind::Video).menu);
    QAction* gif = menu.addAction(TextsOf(Kind::Gif).menu);
    menu.addSeparator();
    QAction* studio = menu.addAction(QStringLiteral("Edit in Mumblo Studio\u2026"));
    // The position is mapped from the list's viewport to the screen so that the menu opens under
    // the pointer; exec blocks until the menu closes and gives null when it is dismissed, which
    // matches none of the three actions.
    const QAction* chosen = menu.exec(list->viewport()->mapToGlobal(position));
    if (chosen == studio) {
        // The studio beside the window's own program, the talk as its one argument: no shell.
        const QString program =
            QCoreApplication::applicationDirPath() + QStringLiteral("/mumblo-studio");
        // The child is not waited for, so the window stays usable while the studio runs; only a
        // failed launch is reported.
        if (!QProcess::startDetached(program, {talk})) {
            boxes_.MsgBox(QStringLiteral("Mumblo Studio could not be started (\"%1\").")
                              .arg(program)
                              .toStdString(),
                          MB_OK);
        }
    } else if (chosen == video) {
        exportTalk(talk, Kind::Video);
    } else if (chosen == gif) {
        exportTalk(talk, Kind::Gif);
    }
}

void TalkExportMenu::exportTalk(const QString& talk, Kind kind) {
    const KindTexts texts = TextsOf(kind);
    const QFileInfo talkInfo(talk);
    // The suggested target is the talk's folder and base name with the kind's suffix:
    // /a/b/hello.mbl gives /a/b/hello.mp4 for video.
    QFileDialog dialog(&form_, texts.title,
                       talkInfo.absolutePath() + QStringLiteral("/") + talkInfo.completeBaseName() +
                           QStringLiteral(".") + texts.suffix,
                       texts.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A typed name without an extension gets the kind's suffix appended.
    dialog.setDefaultSuffix(texts.suffix);
    // Cancel, or an accepted dialog with no file, leaves without exporting.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString target = dialog.selectedFiles().constFirst();

    // Returns once the export has ended, whether done, failed or cancelled.
    const ExportEnd end = ExportWithProgress(&form_, tool_, talk, target, texts.suffix);
    switch (end.outcome) {
        case TalkExportJob::Outcome::Done: {
            QString text = QStringLiteral("The %1 was saved as \"%2\".").arg(texts.noun, target);
            // A non-empty message on success is added after a blank line.
            if (!end.message.isEmpty()) {
                text += QStringLiteral("\n\n") + end.message;
            }
            boxes_.MsgBox(text.toStdString(), MB_OK);
            break;
        }
        case TalkExportJob::Outcome::Failed:
            boxes_.MsgBox(QStringLiteral("The %1 could not be made: %2")
                              .arg(texts.noun, end.message)
                              .toStdString(),
                          MB_OK);
            break;
        // A cancelled export shows no message.
        case TalkExportJob::Outcome::Cancelled:
            break;
    }
}

}  // namespace mumblo
