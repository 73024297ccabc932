#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <string_view>

#include "app/Form1.h"
#include "app/Handlers.h"
#include "platform/QtMessageBoxService.h"
#include "platform/QuitSignals.h"
#include "platform/SdlSoundPlayer.h"

using namespace mumblo;

namespace {

constexpr const char* kUsage =
    "Usage: mumblo [TALK.mbl]\n"
    "Makes and plays short talking-picture animations.\n"
    "With a talk file, plays it at start, then shows the main menu.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "  -v, --version  print the version and exit\n";

}  // namespace

int main(int argc, char* argv[]) {
    // Answered before the window system is needed, so that they work without a display.
    if (argc == 2) {
        const std::string_view option = argv[1];
        if (option == "-h" || option == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (option == "-v" || option == "--version") {
            std::fputs("mumblo " MUMBLO_VERSION "\n", stdout);
            return 0;
        }
    }
    PrepareProcessSignals();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mumblo"));
    QApplication::setApplicationVersion(QStringLiteral(MUMBLO_VERSION));
    // Lets desktop shells match the window to its installed entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.mumblo.Mumblo"));

    // The window's own options; the toolkit took its own (-platform, -display, ...) already.
    QStringList talks = QCoreApplication::arguments().mid(1);
    if (talks.size() > 1 || (!talks.isEmpty() && talks.first().startsWith(QLatin1Char('-')))) {
        std::fputs("mumblo: give at most one talk file. Run 'mumblo --help'.\n", stderr);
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
