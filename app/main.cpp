#include <QApplication>
#include <QEventLoop>

#include "app/Form1.h"
#include "app/Handlers.h"
#include "platform/QtMessageBoxService.h"
#include "platform/SdlSoundPlayer.h"

using namespace mumblo;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mumblo"));

    Form1 form;
    QtMessageBoxService boxes(&form);
    // While a waiting sound plays the window takes no input but keeps itself painted.
    SdlSoundPlayer sound(
        [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5); });
    Handlers handlers(form, boxes, sound, [&sound] { sound.abortWait(); });

    form.Load();
    form.show();
    return QApplication::exec();
}
