#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "talk/TalkFile.h"
#include "talk/TalkSave.h"
#include "tests/support/FileBytes.h"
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

// Runs the real tool with `args`, `input` on its standard input.
ToolRun Tool(const QStringList& args, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral(MUMBLO_TALK_TOOL), args);
    process.write(input);
    process.closeWriteChannel();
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

// 16 kHz mono: silence holding 1 kHz tone bursts [from, to) ms, which the draft hears as syllables.
std::string ToneWave(int durationMs, const std::vector<std::pair<int, int>>& bursts) {
    constexpr int kRate = 16000;
    std::string data;
    for (int i = 0; i < durationMs * kRate / 1000; ++i) {
        const double ms = i * 1000.0 / kRate;
        double value = 0;
        for (const auto& [from, to] : bursts) {
            if (ms >= from && ms < to) {
                value = 0.5 * std::sin(2 * std::numbers::pi * ms);
            }
        }
        test::PutLe(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(value * 32767)), 2);
    }
    return test::WaveFile(kRate, 1, 16, data);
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
         1, "none.mbl: could not be opened: no such file or directory"},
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
    ASSERT_GE(lines.size(), 2);
    const QJsonObject last = QJsonDocument::fromJson(lines[lines.size() - 2].toUtf8()).object();
    EXPECT_EQ(last["done"].toInt(), 20);
    EXPECT_EQ(last["percent"].toInt(), 100);
    const QJsonObject summary = QJsonDocument::fromJson(lines.last().toUtf8()).object();
    EXPECT_EQ(summary["file"].toString(), Q(folder.file("out.mp4")));
    EXPECT_EQ(summary["frames"].toInt(), 20);
    EXPECT_DOUBLE_EQ(summary["seconds"].toDouble(), 1.0);
    EXPECT_EQ(summary["bytes"].toInteger(),
              static_cast<qint64>(std::filesystem::file_size(folder.file("out.mp4"))));
    EXPECT_EQ(run.err, Q("mumblo-talk: warning: " + folder.file("talk.mbs") +
                         ": missing; the video has no sound\n"));
}

TEST(CliTest, ExportSaysWhatItWroteInOneLine) {
    TempFolder folder;
    const std::string talk = SaveTalk(folder, {{1, 1, 1}});
    const ToolRun one = Tool({"export", Q(talk), "-o", Q(folder.file("one.gif"))});
    ASSERT_EQ(one.status, 0) << one.err.toStdString();
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(Q(folder.file("one.gif"))) +
                                   ": 1 frame, 0.05 s, [0-9]+ KB\n$")
                    .match(one.out)
                    .hasMatch())
        << one.out.toStdString();
}

// Each request would leave a talk that plays wrongly or not at all: refused with one line, status
// 1, and the talk's bytes as they were.
TEST(CliTest, EditsThatWouldRuinATalkAreRefusedAndChangeNothing) {
    // Six syllables; the mouth opens on three of them, 200 ms late, so align finds a delay of
    // 4 ticks with a confidence well below 1.
    const auto lateTalk = [](const TempFolder& f) {
        const std::string talk = SaveTalk(
            f, {{10, 1, 1}, {3, 1, 2}, {9, 1, 1}, {3, 1, 2}, {9, 1, 1}, {3, 1, 2}, {43, 1, 1}});
        WriteFile(
            f.file("talk.mbs"),
            ToneWave(
                4000,
                {{300, 450}, {900, 1050}, {1500, 1650}, {2200, 2350}, {2900, 3050}, {3500, 3650}}));
        return talk;
    };
    struct Case {
        const char* name;
        std::function<QStringList(const TempFolder&)> args;
        const char* says;
    };
    const Case cases[] = {
        {"a retime to no tick",
         [](const TempFolder& f) {
             WriteFile(f.file("single.tsv"), "0.00\tX\n");
             return QStringList{"retime", Q(SaveTalk(f, {{5, 1, 2}})), Q(f.file("single.tsv"))};
         },
         "single.tsv: the cues last less than one tick"},
        {"a nudge past the end",
         [](const TempFolder& f) {
             return QStringList{"nudge", Q(SaveTalk(f, {{5, 1, 2}, {5, 2, 1}})), "--ticks", "5000"};
         },
         "talk.mbl: ticks 1 to 10 moved 5000 ticks later would leave none of them"},
        {"a nudge of a range by its width",
         [](const TempFolder& f) {
             return QStringList{"nudge",   Q(SaveTalk(f, {{5, 1, 2}, {5, 2, 1}})),
                                "--ticks", "-4",
                                "--from",  "3",
                                "--to",    "6"};
         },
         "ticks 3 to 6 moved 4 ticks earlier would leave none of them"},
        {"a nudge by the most milliseconds",
         [](const TempFolder& f) {
             return QStringList{"nudge", Q(SaveTalk(f, {{5, 1, 2}})), "--ms", "2147483647"};
         },
         "would leave none of them"},
        {"a nudge by the fewest ticks",
         [](const TempFolder& f) {
             return QStringList{"nudge", Q(SaveTalk(f, {{5, 1, 2}})), "--ticks", "-2147483648"};
         },
         "moved 2147483648 ticks earlier would leave none of them"},
        {"a range past the talk's end",
         [](const TempFolder& f) {
             return QStringList{
                 "nudge",     Q(SaveTalk(f, {{5, 1, 2}})), "--ticks", "1", "--from", "3", "--to",
                 "2147483647"};
         },
         "the range 3 to 2147483647 is not within the talk's ticks 1 to 5"},
        {"a set never captured",
         [](const TempFolder& f) {
             WriteFile(f.file("cues.tsv"), "0.00\tX\n0.10\tC\n0.20\tX\n");
             return QStringList{"retime", Q(SaveTalk(f, {{5, 1, 2}})), Q(f.file("cues.tsv")),
                                "--set", "3"};
         },
         "talk.mbl: there is no set 3: the talk has 2 sets captured"},
        {"an alignment below the confidence asked for",
         [&](const TempFolder& f) {
             return QStringList{"align", Q(lateTalk(f)), "--apply"};
         },
         "talk.mbl: not moved: the confidence 0.44 is below 0.5 (--min-confidence)"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const QStringList args = c.args(folder);
        const auto before = TempFolder::read(folder.file("talk.mbl"));
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.status, 1) << c.name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith("mumblo-talk: ")) << c.name;
        EXPECT_TRUE(run.err.contains(Q(c.says))) << c.name << ": " << run.err.toStdString();
        EXPECT_EQ(run.err.count('\n'), 1) << c.name << ": " << run.err.toStdString();
        EXPECT_EQ(TempFolder::read(folder.file("talk.mbl")), before) << c.name;
    }

    // The estimate is still printed; a lower threshold lets it through.
    TempFolder folder;
    const std::string talk = lateTalk(folder);
    const ToolRun refused = Tool({"align", Q(talk), "--apply"});
    EXPECT_EQ(refused.out, "delay: +200 ms (4 ticks), confidence 0.44\n");
    const ToolRun applied = Tool({"align", Q(talk), "--apply", "--min-confidence", "0.4"});
    EXPECT_EQ(applied.status, 0) << applied.err.toStdString();
    EXPECT_TRUE(applied.out.endsWith(Q(talk + ": moved 4 ticks earlier\n")))
        << applied.out.toStdString();
}

// A wrong command line: status 2 and one line naming what is wrong and where to read more.
// A command that reads a talk and writes it back holds the talk's folder, as every writer of talks
// does: while another writer keeps it, the command waits, then gives up and changes nothing.
TEST(CliTest, EditsWaitForTheFolderAndGiveUpWithoutWritingWhileItStaysBusy) {
    TempFolder folder;
    const std::string talk = SaveTalk(folder, {{4, 1, 1}, {4, 1, 2}, {4, 1, 1}});
    const std::vector<std::uint8_t> before = TempFolder::read(talk);
    Result<std::unique_ptr<TalkFolderHold>> held = TalkFolderHold::Take(talk);
    ASSERT_TRUE(test::Succeeded(held));
    for (const QStringList& args :
         {QStringList{"nudge", Q(talk), "--ticks", "1"}, QStringList{"draft", Q(talk)}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.toStdString(),
                  "mumblo-talk: " + talk + ": another save into that folder is still under way\n");
        EXPECT_EQ(TempFolder::read(talk), before);
    }
    held.value().reset();
    EXPECT_EQ(Tool({"nudge", Q(talk), "--ticks", "1"}).status, 0);
    EXPECT_NE(TempFolder::read(talk), before);
}

// Pipes named as inputs are never opened (which would wait for a writer, deaf to signals), and
// pipes named as outputs are never replaced.
TEST(CliTest, PipesAreNeitherReadNorReplaced) {
    TempFolder folder;
    const std::string talk = SaveTalk(folder, {{4, 1, 1}, {4, 1, 2}});
    ASSERT_EQ(::mkfifo(folder.file("pipe.png").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(folder.file("pipe.gif").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(folder.file("piped.mbs").c_str(), 0600), 0);
    std::filesystem::copy_file(talk, folder.file("piped.mbl"));
    WriteFile(folder.file("open.png"), "");
    const struct {
        QStringList args;
        int status;
        std::string said;  // a part of what the tool says
    } cases[] = {
        {{"make", "-o", Q(folder.file("new.mbl")), "--set", Q(folder.file("pipe.png")),
          Q(folder.file("open.png")), "--sound", Q(folder.file("talk.mbs"))},
         1,
         "pipe.png: not a plain file"},
        {{"info", Q(folder.file("piped.mbl"))}, 0, "cannot be played: not a plain file"},
        {{"export", Q(folder.file("piped.mbl")), Q(folder.file("piped.mp4"))},
         0,
         "piped.mbs: not a plain file; the video has no sound"},
        {{"export", Q(talk), Q(folder.file("pipe.gif"))}, 1, "pipe.gif: is not a plain file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolRun run = Tool(c.args);
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        EXPECT_TRUE((run.out + run.err).contains(Q(c.said))) << (run.out + run.err).toStdString();
    }
    EXPECT_EQ(std::filesystem::status(folder.file("pipe.gif")).type(),
              std::filesystem::file_type::fifo);
    EXPECT_FALSE(std::filesystem::exists(folder.file("new.mbl")));
}

TEST(CliTest, UsageErrorsAreOneLineInTheToolsWords) {
    TempFolder folder;
    const std::string talk = SaveTalk(folder, {{3, 1, 1}});
    const QString make =
        "make -o " + Q(folder.file("new.mbl")) + " --set a.png b.png --sound s.wav ";
    const struct {
        QString args;
        QString says;
    } cases[] = {
        {make + "--track drafted",
         "--track must be draft or closed. Run 'mumblo-talk make --help'"},
        {make + "--track 1", "--track must be draft or closed. Run 'mumblo-talk make --help'"},
        {make + "--lead-ms abc",
         "--lead-ms must be a whole number from 0 to 500. Run 'mumblo-talk make --help'"},
        {make + "--open-db -5",
         "--open-db must be a number from 0.5 to 40. Run 'mumblo-talk make --help'"},
        {make + "--sets 2", "--sets must be one or cycle. Run 'mumblo-talk make --help'"},
        {"exprt " + Q(talk),
         "there is no command \"exprt\"; did you mean export? Run "
         "'mumblo-talk --help'"},
        {"help exprt",
         "there is no command \"exprt\"; did you mean export? Run 'mumblo-talk "
         "--help'"},
        {"export " + Q(talk), "OUT (or -o) is required. Run 'mumblo-talk export --help'"},
        {"export " + Q(talk) + " --scale 5 x.gif",
         "--scale must be a whole number from 1 to 4. Run 'mumblo-talk export --help'"},
        {"export " + Q(talk) + " x.gif --progress=bar",
         "--progress must be auto, json or none. Run 'mumblo-talk export --help'"},
        {"nudge " + Q(talk) + " --ms 0.5",
         "--ms must be a whole number. Run 'mumblo-talk nudge --help'"},
        {"retime " + Q(talk) + " cues.tsv --set 0",
         "--set must be a whole number from 1 to 4. Run 'mumblo-talk retime --help'"},
        {"align " + Q(talk) + " --min-confidence 2",
         "--min-confidence must be a number from 0 to 1. Run 'mumblo-talk align --help'"},
        {"info", "TALK is required. Run 'mumblo-talk info --help'"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Tool(c.args.split(' '));
        EXPECT_EQ(run.status, 2) << c.args.toStdString();
        EXPECT_EQ(run.err, "mumblo-talk: " + c.says + "\n") << c.args.toStdString();
    }
    const ToolRun nothing = Tool({});
    EXPECT_EQ(nothing.status, 2);
    EXPECT_EQ(nothing.err,
              "mumblo-talk: a command is needed: info, export, make, draft, record, "
              "cues, retime, nudge, align or help. Run 'mumblo-talk --help'\n");
    const ToolRun help = Tool({"help", "export"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, Tool({"export", "--help"}).out);
    EXPECT_EQ(Tool({"help"}).out, Tool({"--help"}).out);
}

// A damaged companion may claim any rate: one no sound card plays is refused before it is decoded,
// as the window refuses it, and the video is made without it.
TEST(CliTest, ExportRefusesASoundNoSoundCardPlays) {
    const struct {
        int rate;
        int channels;
        const char* says;
    } cases[] = {
        {2, 1, "sample rate out of range (2 Hz, 1 channel)"},
        {16000, 9, "unsupported channel layout (16000 Hz, 9 channels)"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const std::string talk = SaveTalk(folder, {{20, 1, 2}}, false);
        WriteFile(
            folder.file("talk.mbs"),
            test::WaveFile(c.rate, c.channels, 16,
                           std::string(static_cast<std::size_t>(c.channels) * 2 * 16000, 'x')));
        const ToolRun run = Tool({"export", Q(talk), Q(folder.file("out.mp4"))});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.err, Q("mumblo-talk: warning: " + folder.file("talk.mbs") + ": " + c.says +
                             "; the video has no sound\n"));
    }
}

TEST(CliTest, RetimeReadsCuesFromStandardInputAndNeverQuotesBytesThatAreNotText) {
    TempFolder folder;
    const std::string talk = SaveTalk(folder, {{3, 1, 1}});
    const ToolRun piped = Tool({"retime", Q(talk), "-"}, "0.00\tX\n0.10\tC\n0.30\tX\n");
    ASSERT_EQ(piped.status, 0) << piped.err.toStdString();
    EXPECT_EQ(piped.out, Q(talk + ": 6 ticks (0.30 s) from standard input\n"));

    const auto before = TempFolder::read(talk);
    const QByteArray notText("RIFF\x6e\x9a\x03\0WAVEfmt \x1b[31m", 20);
    WriteFile(folder.file("sound.tsv"), notText.toStdString());
    for (const auto& [args, input, says] :
         {std::tuple{QStringList{"retime", Q(talk), Q(folder.file("sound.tsv"))}, QByteArray(),
                     Q(folder.file("sound.tsv"))},
          std::tuple{QStringList{"retime", Q(talk), "-"}, notText, QString("standard input")}}) {
        const ToolRun run = Tool(args, input);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "mumblo-talk: " + says + ": not a cue file: it is not text\n");
    }
    EXPECT_EQ(TempFolder::read(talk), before);
}

}  // namespace
}  // namespace mumblo
