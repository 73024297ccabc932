#include "studio/ExportRun.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>

namespace mumblo::studio {

namespace {
constexpr int kStopGraceMs = 3000;  // a cancelled export's time to clean up before it is killed
}

void RunExport(QWidget* parent, const QString& tool, const QString& talk) {
    const QStringList kinds = {QStringLiteral("Video (.mp4)"), QStringLiteral("GIF (.gif)"),
                               QStringLiteral("Frames (a folder of PNG pictures)")};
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
        target += QStringLiteral("/") + info.completeBaseName() + QStringLiteral("-frames");
        format = QStringLiteral("png");
    } else {
        format = kind == kinds[0] ? QStringLiteral("mp4") : QStringLiteral("gif");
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

    QProgressDialog progress(QStringLiteral("Exporting \"%1\"\u2026").arg(info.fileName()),
                             QStringLiteral("Cancel"), 0, 100, parent);
    progress.setWindowTitle(QStringLiteral("Exporting"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);

    QProcess process;
    QByteArray pending;
    bool cancelled = false;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &progress, [&] {
        pending += process.readAllStandardOutput();
        int newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QJsonObject report = QJsonDocument::fromJson(pending.left(newline)).object();
            pending.remove(0, newline + 1);
            if (report.contains(QStringLiteral("percent"))) {
                progress.setValue(report.value(QStringLiteral("percent")).toInt());
            }
        }
    });
    QObject::connect(&progress, &QProgressDialog::canceled, &process, [&] {
        if (cancelled || process.state() == QProcess::NotRunning) {
            return;
        }
        cancelled = true;
        process.terminate();
        QTimer::singleShot(kStopGraceMs, &process, [&] {
            if (process.state() != QProcess::NotRunning) {
                process.kill();
            }
        });
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            loop.quit();
        }
    });
    process.start(tool, {QStringLiteral("export"), talk, target, QStringLiteral("--format"), format,
                         QStringLiteral("--progress"), QStringLiteral("json")});
    if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart) {
        loop.exec();
    }
    progress.close();

    const QString errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
    if (cancelled) {
        return;
    }
    if (process.error() == QProcess::FailedToStart) {
        QMessageBox::warning(
            parent, QStringLiteral("Export"),
            QStringLiteral("The export tool \"%1\" could not be started.").arg(tool));
    } else if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
        QMessageBox::information(
            parent, QStringLiteral("Export"),
            QStringLiteral("Exported to \"%1\".%2")
                .arg(target, errors.isEmpty() ? QString() : QStringLiteral("\n\n") + errors));
    } else {
        QMessageBox::warning(parent, QStringLiteral("Export"),
                             QStringLiteral("The export could not be made: %1")
                                 .arg(errors.isEmpty() ? QStringLiteral("the export tool stopped "
                                                                        "unexpectedly")
                                                       : errors.split('\n').last()));
    }
}

}  // namespace mumblo::studio
