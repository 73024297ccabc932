/*
 * Runs TalkExportJob, which launches the talk tool, set at build time, to export a saved talk as a
 * GIF or an MP4. It reports through its progressed and finished signals. RunJob waits for each job
 * in an event loop of its own, with a guard timer. One long talk is exported to cover a clean
 * finish, a finish whose warning comes along, a cancel that leaves no files, an unwritable target
 * and a tool that cannot be started.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "platform/TalkExportJob.h"
#include "talk/TalkFile.h"
#include "tests/support/Succeeded.h"
#include "tests/support/TalkBuilder.h"
#include "tests/support/TempFolder.h"

namespace mumblo {
namespace {

using test::TempFolder;

struct JobResult {
    // Stays empty if the guard timer ends the wait before the job finishes.
    std::optional<TalkExportJob::Outcome> outcome;
    QString message;
    int progressReports = 0;
};

// Runs one job to its end; `cancelAtFirstProgress` cancels it as soon as it reports progress.
JobResult RunJob(const QString& tool, const QString& talk, const QString& target,
                 const QString& format, bool cancelAtFirstProgress = false) {
    TalkExportJob job(tool);
    JobResult result;
    QEventLoop loop;
    // Cancelling from inside the first progress report makes sure the job is still running when it
    // is told to stop.
    QObject::connect(&job, &TalkExportJob::progressed, [&](int) {
        ++result.progressReports;
        if (cancelAtFirstProgress) {
            job.cancel();
        }
    });
    QObject::connect(&job, &TalkExportJob::finished,
                     [&](TalkExportJob::Outcome outcome, const QString& message) {
                         result.outcome = outcome;
                         result.message = message;
                         loop.quit();
                     });
    // After two minutes the loop quits even if finished never comes, so a stuck tool cannot hang
    // the test run.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    job.start(talk, target, format);
    loop.exec();
    return result;
}

std::string SaveLongTalk(const TempFolder& folder) {
    std::vector<test::TrackSpan> spans;
    for (int i = 0; i < 300; ++i) {
        // Sets cycle through 1..4 and the third value alternates between 1 and 2, over 300 spans.
        spans.push_back({4, i % 4 + 1, i % 2 + 1});  // a minute, the mouth moving all along
    }
    auto talk = test::MakeTalk(spans);
    const std::string path = folder.file("long.mbl");
    // Only the talk file is written. The MP4 export below then reports its sound file long.mbs as
    // missing.
    EXPECT_TRUE(test::Succeeded(WriteTalkFile(*talk, path)));
    return path;
}

TEST(TalkExportJobTest, ExportsCancelsAndTellsWhy) {
    TempFolder folder;
    const QString talk = QString::fromStdString(SaveLongTalk(folder));
    const QString tool = QStringLiteral(MUMBLO_TALK_TOOL);

    // Done: the GIF is there; the tool's warning-free run leaves no message.
    const JobResult done = RunJob(tool, talk, QString::fromStdString(folder.file("a.gif")), "gif");
    EXPECT_EQ(done.outcome, TalkExportJob::Outcome::Done);
    EXPECT_GT(done.progressReports, 0);
    EXPECT_TRUE(done.message.isEmpty()) << done.message.toStdString();

    // Done without sound: the warning comes along.
    const JobResult silent =
        RunJob(tool, talk, QString::fromStdString(folder.file("b.mp4")), "mp4");
    EXPECT_EQ(silent.outcome, TalkExportJob::Outcome::Done);
    EXPECT_TRUE(silent.message.contains("long.mbs: missing")) << silent.message.toStdString();

    // Cancelled: nothing of the video is left, not even its temporary file.
    const JobResult cancelled =
        RunJob(tool, talk, QString::fromStdString(folder.file("c.mp4")), "mp4", true);
    EXPECT_EQ(cancelled.outcome, TalkExportJob::Outcome::Cancelled);
    std::vector<std::string> names = folder.names();
    std::sort(names.begin(), names.end());
    // After the cancel, neither c.mp4 nor any temporary file of it is left beside the earlier
    // outputs.
    EXPECT_EQ(names, (std::vector<std::string>{"a.gif", "b.mp4", "long.mbl"}));

    // Failed: the tool's reason, without its name in front.
    const JobResult failed =
        RunJob(tool, talk, QString::fromStdString(folder.file("none/d.gif")), "gif");
    EXPECT_EQ(failed.outcome, TalkExportJob::Outcome::Failed);
    EXPECT_TRUE(failed.message.endsWith("none/d.gif: cannot be written: no such file or directory"))
        << failed.message.toStdString();

    // Points at a tool path where no file exists.
    const JobResult noTool = RunJob(QString::fromStdString(folder.file("missing-tool")), talk,
                                    QString::fromStdString(folder.file("e.gif")), "gif");
    EXPECT_EQ(noTool.outcome, TalkExportJob::Outcome::Failed);
    EXPECT_TRUE(noTool.message.contains("could not be started")) << noTool.message.toStdString();
}

}  // namespace
}  // namespace mumblo
