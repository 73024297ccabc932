/*
 * Runs the export tool as a child process and turns what it writes into signals: each JSON line on
 * stdout that carries a percent becomes progressed(), and the exit status together with stderr
 * becomes one finished() per start. The reported_ flag, reset by start(), stops a failed launch
 * and a later exit from both reporting, and cancelled_ decides whether an unsuccessful exit counts
 * as Cancelled or Failed. The destructor disconnects first, so a job destroyed while running stops
 * its tool without emitting anything.
 */
#include "platform/TalkExportJob.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace mumblo {

namespace {

// How long a cancelled tool gets to clean up before it is killed.
constexpr int kStopGraceMs = 5000;

// The tool's stderr lines without its name in front: "mumblo-talk: x: reason" -> "x: reason".
QStringList ToolLines(const QByteArray& stderrBytes, const QString& prefix) {
    QStringList lines;
    for (const QString& line :
         QString::fromLocal8Bit(stderrBytes).split('\n', Qt::SkipEmptyParts)) {
        // The prefix is removed only when a line begins with it; any other line is kept whole.
        lines << (line.startsWith(prefix) ? line.mid(prefix.size()) : line);
    }
    return lines;
}

}  // namespace

TalkExportJob::TalkExportJob(QString tool, QObject* parent)
    : QObject(parent), tool_(std::move(tool)) {
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    connect(&process_, &QProcess::readyReadStandardOutput, this, &TalkExportJob::readProgress);
    connect(&process_, &QProcess::finished, this, &TalkExportJob::ended);
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A process that fails to start reports nothing through finished, so the failure is
        // reported here; reported_ keeps ended() from reporting it a second time.
        if (error == QProcess::FailedToStart && !reported_) {
            reported_ = true;
            emit finished(Outcome::Failed,
                          QStringLiteral("the export tool \"%1\" could not be started (%2)")
                              .arg(tool_, process_.errorString()));
        }
    });
}

TalkExportJob::~TalkExportJob() {
    // A job ended by its owner reports nothing: whoever listened may be gone already.
    process_.disconnect(this);
    if (running()) {
        process_.terminate();
        // Blocks for up to the grace period, then kills and waits with no limit.
        if (!process_.waitForFinished(kStopGraceMs)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
}

QString TalkExportJob::toolBesideProgram() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/mumblo-talk");
}

void TalkExportJob::start(const QString& talk, const QString& target, const QString& format) {
    cancelled_ = false;
    reported_ = false;
    pending_.clear();
    process_.start(tool_, {QStringLiteral("export"), talk, target, QStringLiteral("--format"),
                           format, QStringLiteral("--progress"), QStringLiteral("json")});
}

void TalkExportJob::cancel() {
    if (!running() || cancelled_) {
        return;
    }
    cancelled_ = true;
    process_.terminate();
    // The timer's context is process_, so it cannot fire once the job and its process are gone.
    QTimer::singleShot(kStopGraceMs, &process_, [this] {
        if (running()) {
            process_.kill();
        }
    });
}

void TalkExportJob::readProgress() {
    // A line not yet ended by a newline stays in pending_ until the rest arrives; a line that is
    // not a JSON object parses to an empty object and is ignored.
    pending_ += process_.readAllStandardOutput();
    int newline;
    while ((newline = pending_.indexOf('\n')) >= 0) {
        const QByteArray line = pending_.left(newline);
        pending_.remove(0, newline + 1);
        const QJsonObject report = QJsonDocument::fromJson(line).object();
        if (report.contains(QStringLiteral("percent"))) {
            emit progressed(report.value(QStringLiteral("percent")).toInt());
        }
    }
}

void TalkExportJob::ended(int exitCode, QProcess::ExitStatus status) {
    if (reported_) {
        return;
    }
    reported_ = true;
    // Drains stdout written just before the exit; an unterminated last line stays unreported.
    readProgress();
    const QString prefix = QStringLiteral("mumblo-talk: ");
    const QStringList lines = ToolLines(process_.readAllStandardError(), prefix);
    // Success is checked before cancellation, so a cancelled tool that still exits 0 reports Done.
    if (status == QProcess::NormalExit && exitCode == 0) {
        QStringList warnings;
        for (const QString& line : lines) {
            // 9 is the length of "warning: ".
            warnings << (line.startsWith(QStringLiteral("warning: ")) ? line.mid(9) : line);
        }
        emit finished(Outcome::Done, warnings.join('\n'));
    } else if (cancelled_) {
        emit finished(Outcome::Cancelled, {});
    } else {
        // The tool's last stderr line is taken as the reason.
        emit finished(Outcome::Failed, lines.isEmpty()
                                           ? QStringLiteral("the export tool stopped unexpectedly")
                                           : lines.last());
    }
}

}  // namespace mumblo
