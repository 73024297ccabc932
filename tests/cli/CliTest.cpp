#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <filesystem>
#include <fstream>

#include "talk/TalkFile.h"
#include "tests/support/Succeeded.h"
#include "tests/support/TalkBuilder.h"
#include "tests/support/TempFolder.h"

namespace mumblo {
namespace {

using test::TempFolder;

struct ToolRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs the real tool with `args`.
ToolRun Tool(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral(MUMBLO_TALK_TOOL), args);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A short talk with its sound companion in `folder`: talk.mbl and talk.mbs.
std::string SaveTalk(const TempFolder& folder, const std::vector<test::TrackSpan>& spans,
                     bool withSound = true) {
    auto talk = test::MakeTalk(spans, 2);
    const std::string path = folder.file("talk.mbl");
    EXPECT_TRUE(test::Succeeded(WriteTalkFile(*talk, path)));
    if (withSound) {
        WriteFile(folder.file("talk.mbs"), test::ClickWave(1.0, -1));
    }
    return path;
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

TEST(CliTest, RefusalsSayWhyInOneLineAndLeaveNothingBehind) {
    struct Case {
        const char* name;
        std::function<QStringList(const TempFolder&)> args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"an empty talk",
         [](const TempFolder& f) {
             return QStringList{"export", Q(SaveTalk(f, {})), Q(f.file("out.mp4"))};
         },
         1, "talk.mbl: the talk is empty"},
        {"a damaged talk",
         [](const TempFolder& f) {
             WriteFile(f.file("talk.mbl"), std::string(1000, '\x07'));
             return QStringList{"export", Q(f.file("talk.mbl")), Q(f.file("out.gif"))};
         },
         1, "is not a Mumblo talk file or it is damaged"},
        {"a missing talk",
         [](const TempFolder& f) {
             return QStringList{"info", Q(f.file("none.mbl"))};
         },
         1, "none.mbl\" could not be opened"},
        {"an unwritable target",
         [](const TempFolder& f) {
             return QStringList{"export", Q(SaveTalk(f, {{3, 1, 1}})), Q(f.file("no/out.mp4"))};
         },
         1, "no/out.mp4: cannot be written: no such file or directory"},
        {"a frame folder that is not empty",
         [](const TempFolder& f) {
             std::filesystem::create_directory(f.file("frames"));
             WriteFile(f.file("frames/mine.txt"), "keep me");
             return QStringList{"export", Q(SaveTalk(f, {{3, 1, 1}})), Q(f.file("frames"))};
         },
         1, "frames: is a folder that is not empty"},
        {"a frame folder over a file",
         [](const TempFolder& f) {
             WriteFile(f.file("frames"), "keep me");
             return QStringList{"export", Q(SaveTalk(f, {{3, 1, 1}})), Q(f.file("frames"))};
         },
         1, "frames: exists and is not a folder"},
        {"a video over a folder",
         [](const TempFolder& f) {
             std::filesystem::create_directory(f.file("out.gif"));
             return QStringList{"export", Q(SaveTalk(f, {{3, 1, 1}})), Q(f.file("out.gif")),
                                "--format", "gif"};
         },
         1, "out.gif: is a folder"},
        {"the talk's own sound as target",
         [](const TempFolder& f) {
             return QStringList{"export", Q(SaveTalk(f, {{3, 1, 1}})), Q(f.file("talk.mbs")),
                                "--format", "mp4"};
         },
         1, "talk.mbs: is the talk or its sound"},
        {"an unknown format",
         [](const TempFolder& f) {
             return QStringList{"export", Q(SaveTalk(f, {{3, 1, 1}})), Q(f.file("out.avi"))};
         },
         2, "out.avi: unknown format \".avi\""},
        {"a scale out of range",
         [](const TempFolder& f) {
             return QStringList{"export", Q(SaveTalk(f, {{3, 1, 1}})), Q(f.file("out.gif")),
                                "--scale", "5"};
         },
         2, "--scale"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const QStringList args = c.args(folder);
        std::vector<std::string> before = folder.names();
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.says)))
            << c.name << ": " << run.err.toStdString();
        if (c.status == 1) {
            EXPECT_TRUE(run.err.startsWith("mumblo-talk: ")) << c.name;
            EXPECT_EQ(run.err.count('\n'), 1) << c.name << ": " << run.err.toStdString();
        }
        std::vector<std::string> after = folder.names();
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before) << c.name << ": something was left behind";
    }
}

TEST(CliTest, AFailedExportKeepsTheFileItWouldHaveReplaced) {
    TempFolder folder;
    const std::string talk = SaveTalk(folder, {});
    WriteFile(folder.file("out.mp4"), "an earlier video");
    EXPECT_EQ(Tool({"export", Q(talk), Q(folder.file("out.mp4"))}).status, 1);
    EXPECT_EQ(TempFolder::read(folder.file("out.mp4")).size(),
              std::string("an earlier video").size());
}

TEST(CliTest, InfoTellsTheTrackAndTheSoundAsJson) {
    TempFolder folder;
    const std::string talk = SaveTalk(folder, {{3, 1, 1}, {2, 2, 2}, {1, 2, 1}});
    const ToolRun run = Tool({"info", "--json", Q(talk)});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QJsonObject info = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(info["length"].toInt(), 6);
    EXPECT_DOUBLE_EQ(info["seconds"].toDouble(), 0.3);
    EXPECT_EQ(info["sets"].toArray(), (QJsonArray{1, 2}));
    const QJsonArray runs = info["runs"].toArray();
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[1].toObject(), (QJsonObject{{"from", 4}, {"to", 5}, {"set", 2}, {"frame", 2}}));
    const QJsonObject sound = info["sound"].toObject();
    EXPECT_TRUE(sound["playable"].toBool());
    EXPECT_DOUBLE_EQ(sound["seconds"].toDouble(), 1.0);

    std::filesystem::remove(folder.file("talk.mbs"));
    const QJsonObject silent =
        QJsonDocument::fromJson(Tool({"info", "--json", Q(talk)}).out.toUtf8()).object();
    EXPECT_FALSE(silent["sound"].toObject()["present"].toBool());
    EXPECT_EQ(silent["sound"].toObject()["reason"].toString(), "missing");
}

TEST(CliTest, ExportReportsProgressAsJsonAndWarnsOfAMissingSound) {
    TempFolder folder;
    const std::string talk = SaveTalk(folder, {{10, 1, 1}, {10, 2, 2}}, false);
    const ToolRun run = Tool({"export", Q(talk), Q(folder.file("out.mp4")), "--progress=json"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& line : lines) {
        EXPECT_TRUE(QJsonDocument::fromJson(line.toUtf8()).isObject()) << line.toStdString();
    }
    const QJsonObject last = QJsonDocument::fromJson(lines.last().toUtf8()).object();
    EXPECT_EQ(last["done"].toInt(), 20);
    EXPECT_EQ(last["percent"].toInt(), 100);
    EXPECT_EQ(run.err, Q("mumblo-talk: warning: " + folder.file("talk.mbs") +
                         ": missing; the video has no sound\n"));
    EXPECT_TRUE(std::filesystem::exists(folder.file("out.mp4")));
}

}  // namespace
}  // namespace mumblo
