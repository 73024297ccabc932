/*
 * Starts the studio. With --live as the first argument, only one talk's live view runs, fed from a
 * sound capture. Otherwise the studio window gets a sound player and a capture, and the first
 * argument, if any, is opened as a talk. In both modes a quit signal ends the event loop with
 * status 0.
 */
#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QTextStream>
#include <optional>

#include "platform/QuitSignals.h"
#include "platform/SdlSoundCapture.h"
#include "platform/SdlSoundPlayer.h"
#include "studio/LiveView.h"
#include "studio/StudioWindow.h"
#include "talk/TalkFile.h"

using namespace mumblo;

namespace {

constexpr const char* kLiveUsage = "usage: mumblo-studio --live TALK.mbl [--key COLOUR] [--x2]\n";

// `mumblo-studio --live TALK.mbl [--key COLOUR] [--x2]`: the live view alone, on that talk's
// pictures, with a key colour (a name or #rrggbb) and doubled if asked.
int RunLive(const QStringList& options) {
    QString path;
    std::optional<QColor> key;
    bool doubled = false;
    // Options may come in any order; a second path or any unknown dash option prints the usage and
    // returns 2.
    for (qsizetype i = 0; i < options.size(); ++i) {
        // A --key with nothing after it falls through to the usage error, since it starts with a
        // dash.
        if (options[i] == QStringLiteral("--key") && i + 1 < options.size()) {
            key = QColor::fromString(options[++i]);
            if (!key->isValid()) {
                QTextStream(stderr) << "mumblo-studio: \"" << options[i]
                                    << "\" is no colour (a name, or #rrggbb)\n";
                return 2;
            }
        } else if (options[i] == QStringLiteral("--x2")) {
            doubled = true;
        } else if (path.isEmpty() && !options[i].startsWith(QLatin1Char('-'))) {
            path = options[i];
        } else {
            QTextStream(stderr) << kLiveUsage;
            return 2;
        }
    }
    if (path.isEmpty()) {
        QTextStream(stderr) << kLiveUsage;
        return 2;
    }
    Talk talk;
    // Made absolute, so a failure names the file in full.
    const std::string file = QFileInfo(path).absoluteFilePath().toStdString();
    if (const Result<> read = ReadTalkFile(talk, file); !read.ok()) {
        QMessageBox::warning(
            nullptr, QStringLiteral("Mumblo Studio"),
            QStringLiteral("The file \"%1\" %2.")
                .arg(QString::fromStdString(read.path()), QString::fromStdString(read.error())));
        return 1;
    }
    SdlSoundCapture capture;
    studio::LiveView view(capture, studio::PicturesOfTalk(talk));
    view.setWindowTitle(QStringLiteral("%1 \u2014 live").arg(QFileInfo(path).completeBaseName()));
    view.setKeyColour(key);
    view.setDoubled(doubled);
    // Only the loop is ended here; the studio window below is also closed first.
    QuitSignals quitSignals([] { QCoreApplication::exit(0); });
    view.show();
    // A failure shows in the view itself.
    static_cast<void>(view.start(std::string()));
    return QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    PrepareProcessSignals();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mumblo Studio"));
    const QStringList arguments = QCoreApplication::arguments();
    // --live counts only as the very first argument; the rest goes to RunLive.
    if (arguments.size() > 1 && arguments.at(1) == QStringLiteral("--live")) {
        return RunLive(arguments.mid(2));
    }

    SdlSoundPlayer sound;
    SdlSoundCapture capture;
    studio::StudioWindow window(
        sound, QCoreApplication::applicationDirPath() + QStringLiteral("/mumblo-talk"));
    window.setCapture(&capture);
    // The window is closed before the loop ends, so its closing runs before exec returns.
    QuitSignals quitSignals([&window] {
        window.close();
        QCoreApplication::exit(0);
    });
    window.resize(1000, 720);
    window.show();
    sound.startDevice();
    // Arguments past the first are ignored.
    if (arguments.size() > 1) {
        window.openTalk(arguments.at(1));
    }
    return QApplication::exec();
}
