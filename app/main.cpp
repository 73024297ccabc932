#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>

#include "app/Form1.h"
#include "app/Handlers.h"
#include "platform/QtMessageBoxService.h"
#include "platform/QuitSignals.h"
#include "platform/SdlSoundPlayer.h"

using namespace mumblo;

int main(int argc, char* argv[]) {
    PrepareProcessSignals();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mumblo"));
    QApplication::setApplicationVersion(QStringLiteral(MUMBLO_VERSION));

    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Makes and plays short talking-picture animations."));
    options.addHelpOption();
    options.addVersionOption();
    options.addPositionalArgument(QStringLiteral("TALK"),
                                  QStringLiteral("A talk file (.mbl) to play at start."),
                                  QStringLiteral("[TALK]"));
    options.process(app);
    const QStringList talks = options.positionalArguments();
    if (talks.size() > 1) {
        std::fputs("mumblo: give at most one talk file.\n", stderr);
        return 2;
    }

    Form1 form;
    QtMessageBoxService boxes(&form);
    // While a waiting sound plays the window takes no input but keeps itself painted.
    SdlSoundPlayer sound(
        [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5); });
    Handlers handlers(form, boxes, sound, [&sound] { sound.abortWait(); });

    // SIGTERM and SIGINT (a kill, Ctrl+C, logging out) end the program as closing the window does:
    // timers stopped, a waiting sound ended; then every event loop, a message box's too, ends.
    QuitSignals quitSignals([&form] {
        form.close();
        QCoreApplication::exit(0);
    });

    form.Load();
    form.show();
    // The device starts now, so that the first sound starts on a device already playing steadily.
    // Without a usable output device the program works on and plays nothing.
    sound.startDevice();
    if (!talks.isEmpty()) {
        // Once the window is up, as if the talk had been chosen and Play clicked.
        QTimer::singleShot(0, &form,
                           [&handlers, talk = talks.first()] { handlers.playTalk(talk); });
    }
    return QApplication::exec();
}
