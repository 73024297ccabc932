#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

namespace mumblo {

// One export run for a window: `mumblo-talk export TALK TARGET --format F --progress json`,
// started with an argument list (no shell), its progress read from the JSON lines it writes on
// stdout, and its failure line or warnings from stderr. The windows thus need no video libraries
// of their own. A cancelled run is asked to stop (SIGTERM): the tool removes its unfinished output,
// and an existing file at TARGET stays as it was.
class TalkExportJob : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Done, Failed, Cancelled };

    // `tool` is the path of mumblo-talk.
    explicit TalkExportJob(QString tool, QObject* parent = nullptr);
    ~TalkExportJob() override;

    // `format` is "mp4" or "gif".
    void start(const QString& talk, const QString& target, const QString& format);
    // Stops a running export; finished() follows with Cancelled.
    void cancel();
    bool running() const { return process_.state() != QProcess::NotRunning; }

    // The tool beside the running program.
    static QString toolBesideProgram();

signals:
    void progressed(int percent);
    // `message`: on Done the tool's warnings (one a line, may be empty); on Failed the reason.
    void finished(mumblo::TalkExportJob::Outcome outcome, const QString& message);

private:
    void readProgress();
    void ended(int exitCode, QProcess::ExitStatus status);

    QString tool_;
    QProcess process_;
    QByteArray pending_;
    bool cancelled_ = false;
    bool reported_ = false;
};

}  // namespace mumblo
