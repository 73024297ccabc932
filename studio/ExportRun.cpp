/*
 * Runs one export of a talk file through a chain of dialogs. The user picks a kind, then a folder
 * or a file name, then the export runs under a progress dialog and its outcome is shown in a
 * message box. Cancelling any dialog returns without exporting.
 */
#include "studio/ExportRun.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

#include "platform/ExportProgress.h"

namespace mumblo::studio {

void RunExport(QWidget* parent, const QString& tool, const QString& talk) {
    const QStringList kinds = {QStringLiteral("Video (.mp4)"), QStringLiteral("GIF (.gif)"),
                               QStringLiteral("Frames (a folder of PNG pictures)")};
    // Set to false when the kind dialog is cancelled.
    bool chosen = false;
    const QString kind =
        QInputDialog::getItem(parent, QStringLiteral("Export"),
                              QStringLiteral("Export the talk as"), kinds, 0, false, &chosen);
    if (!chosen) {
        return;
    }
    const QFileInfo info(talk);
    QString target;
    QString format;
    if (kind == kinds[2]) {
        target = QFileDialog::getExistingDirectory(parent, QStringLiteral("Folder for the frames"),
                                                   info.absolutePath());
        if (target.isEmpty()) {
            return;
        }
        // Frames go to a new folder named after the talk. For example, the talk /a/hello.talk with
        // folder /b gives /b/hello-frames; completeBaseName drops only the last suffix.
        target += QStringLiteral("/") + info.completeBaseName() + QStringLiteral("-frames");
        format = QStringLiteral("png");
    } else {
        format = kind == kinds[0] ? QStringLiteral("mp4") : QStringLiteral("gif");
        // The save dialog opens beside the talk with its base name and the format's suffix. The
        // default suffix is added when the user types none.
        QFileDialog dialog(parent, QStringLiteral("Export as"),
                           info.absolutePath() + QStringLiteral("/") + info.completeBaseName() +
                               QStringLiteral(".") + format,
                           QStringLiteral("*.") + format);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(format);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return;
        }
        target = dialog.selectedFiles().constFirst();
    }

    const ExportEnd end = ExportWithProgress(parent, tool, talk, target, format);
    // Done shows the target, and any message from the run after a blank line. Failed shows the
    // message. Cancelled shows nothing.
    switch (end.outcome) {
        case TalkExportJob::Outcome::Done:
            QMessageBox::information(
                parent, QStringLiteral("Export"),
                QStringLiteral("Exported to \"%1\".%2")
                    .arg(target,
                         end.message.isEmpty() ? QString() : QStringLiteral("\n\n") + end.message));
            break;
        case TalkExportJob::Outcome::Failed:
            QMessageBox::warning(
                parent, QStringLiteral("Export"),
                QStringLiteral("The export could not be made: %1").arg(end.message));
            break;
        case TalkExportJob::Outcome::Cancelled:
            break;
    }
}

}  // namespace mumblo::studio
