#include <QApplication>
#include <QEventLoop>

#include "platform/QuitSignals.h"
#include "platform/SdlSoundPlayer.h"
#include "studio/StudioWindow.h"

using namespace mumblo;

int main(int argc, char* argv[]) {
    PrepareProcessSignals();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mumblo Studio"));

    SdlSoundPlayer sound;
    studio::StudioWindow window(
        sound, QCoreApplication::applicationDirPath() + QStringLiteral("/mumblo-talk"));
    QuitSignals quitSignals([&window] {
        window.close();
        QCoreApplication::exit(0);
    });
    window.resize(1000, 720);
    window.show();
    sound.startDevice();
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1) {
        window.openTalk(arguments.at(1));
    }
    return QApplication::exec();
}
