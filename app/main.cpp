#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include "app/DirList.h"
#include "app/FileList.h"
#include "app/Form1.h"
#include "app/TalkExportJob.h"
#include "app/TalkExportMenu.h"
#include "pictures/SetCapture.h"
#include "platform/QtMessageBoxService.h"
#include "platform/SdlSoundPlayer.h"
#include "recording/Recorder.h"
#include "recording/SoundChoice.h"
#include "talkfile/TalkPlayer.h"
#include "talkfile/TalkSaver.h"

#include <QLineEdit>

using namespace mumblo;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mumblo"));

    Form1 form;
    QtMessageBoxService boxes(&form);
    // While a waiting sound plays the window takes no input but keeps itself painted.
    SdlSoundPlayer sound(
        [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5); });

    AppState& state = form.state();
    SetCapture capture(state, boxes, form);
    SoundChoice soundChoice(state, boxes, sound, form, form.Command4Caption());
    Recorder recorder(state, boxes, sound, form, form.frames(), form.Command5Caption(),
                      *form.Timer1());
    TalkSaver saver(state, boxes, form);
    TalkPlayer player(state, boxes, sound, form, form.frames());

    QObject::connect(form.Command1(), &QPushButton::clicked, &form,
                     [&] { form.changeScreen(ChoosePictures); });
    QObject::connect(form.Command2(), &QPushButton::clicked, &form,
                     [&] { form.changeScreen(OpenTalk); });
    QObject::connect(form.Command3(), &QPushButton::clicked, &form,
                     [&] { capture.click(form.File1()->selection(), form.File2()->selection()); });
    QObject::connect(form.Command4(), &QPushButton::clicked, &form,
                     [&] { soundChoice.click(form.File1()->selection()); });
    QObject::connect(form.Command5(), &QPushButton::clicked, &form, [&] { recorder.click(); });
    QObject::connect(&form, &Form1::command5KeyDown, &form,
                     [&](int key) { recorder.keyDown(key); });
    QObject::connect(&form, &Form1::command5KeyUp, &form, [&](int key) { recorder.keyUp(key); });
    QObject::connect(form.Timer1(), &QTimer::timeout, &form, [&] { recorder.tick(); });
    QObject::connect(form.Command6(), &QPushButton::clicked, &form, [&] {
        saver.click(form.Dir1()->path().toStdString(), form.Text1()->text().toStdString());
    });
    QObject::connect(form.Command7(), &QPushButton::clicked, &form,
                     [&] { player.click(form.File1()->selection()); });
    QObject::connect(form.Timer2(), &QTimer::timeout, &form, [&] { player.tick(); });
    // A right-click on a talk in the open screen's file list offers its export.
    TalkExportMenu exportMenu(form, boxes, TalkExportJob::toolBesideProgram());
    form.File1()->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(form.File1(), &QWidget::customContextMenuRequested, &form,
                     [&](const QPoint& position) { exportMenu.showMenu(position); });
    QObject::connect(&form, &Form1::closing, &form, [&] { sound.abortWait(); });

    form.Load();
    form.show();
    return QApplication::exec();
}
