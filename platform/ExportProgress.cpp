/*
 * Runs a TalkExportJob behind a window-modal progress dialog and blocks in a local event loop
 * until the job's finished signal arrives, then returns that signal's outcome and message. The
 * job's progress drives the dialog's value, and the dialog's Cancel calls the job's cancel.
 */
#include "platform/ExportProgress.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>

namespace mumblo {

ExportEnd ExportWithProgress(QWidget* parent, const QString& tool, const QString& talk,
                             const QString& target, const QString& format) {
    QProgressDialog progress(
        QStringLiteral("Exporting \"%1\"\u2026").arg(QFileInfo(talk).fileName()),
        QStringLiteral("Cancel"), 0, 100, parent);
    progress.setWindowTitle(QStringLiteral("Exporting"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // Auto-close and auto-reset are off, so reaching 100 does not close or reset the dialog before
    // the job reports its end; it is closed explicitly once the loop returns.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);

    TalkExportJob job(tool);
    QEventLoop loop;
    ExportEnd end;
    QObject::connect(&job, &TalkExportJob::progressed, &progress, &QProgressDialog::setValue);
    QObject::connect(&progress, &QProgressDialog::canceled, &job, &TalkExportJob::cancel);
    QObject::connect(&job, &TalkExportJob::finished, &loop,
                     [&](TalkExportJob::Outcome outcome, const QString& message) {
                         end = {outcome, message};
                         loop.quit();
                     });
    job.start(talk, target, format);
    // Processes events here, so progress and Cancel still work, until the finished handler has
    // stored the end and quit the loop.
    loop.exec();
    progress.close();
    return end;
}

}  // namespace mumblo
