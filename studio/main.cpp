#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QTextStream>

#include "platform/QuitSignals.h"
#include "platform/SdlSoundCapture.h"
#include "platform/SdlSoundPlayer.h"
#include "studio/LiveView.h"
#include "studio/StudioWindow.h"
#include "talk/TalkFile.h"

using namespace mumblo;

namespace {

// `mumblo-studio --live TALK.mbl`: the live view alone, on that talk's pictures.
int RunLive(const QString& path) {
    Talk talk;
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
    if (arguments.size() > 1 && arguments.at(1) == QStringLiteral("--live")) {
        if (arguments.size() != 3) {
            QTextStream(stderr) << "usage: mumblo-studio --live TALK.mbl\n";
            return 2;
        }
        return RunLive(arguments.at(2));
    }

    SdlSoundPlayer sound;
    SdlSoundCapture capture;
    studio::StudioWindow window(
        sound, QCoreApplication::applicationDirPath() + QStringLiteral("/mumblo-talk"));
    window.setCapture(&capture);
    QuitSignals quitSignals([&window] {
        window.close();
        QCoreApplication::exit(0);
    });
    window.resize(1000, 720);
    window.show();
    sound.startDevice();
    if (arguments.size() > 1) {
        window.openTalk(arguments.at(1));
    }
    return QApplication::exec();
}
