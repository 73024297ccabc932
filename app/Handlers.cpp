#include "app/Handlers.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/DirList.h"
#include "app/FileList.h"
#include "app/Form1.h"
#include "app/TalkExportJob.h"
#include "app/Wording.h"

namespace mumblo {

Handlers::Handlers(Form1& form, MessageBoxService& boxes, SoundPlayer& sound,
                   std::function<void()> endWaitingSound)
    : sampler_(*form.Timer1()),
      stepper_(*form.Timer2()),
      capture(form.state(), boxes, form),
      soundChoice(form.state(), boxes, sound, form, form.Command4Caption()),
      recorder(form.state(), sound, form.frames(), form.Command5Caption(), sampler_),
      recording(recorder, boxes, form),
      saver(form.state(), boxes, form),
      player(form.state(), sound, form, form.frames(), stepper_),
      exportMenu(form, boxes, TalkExportJob::toolBesideProgram()),
      endWaitingSound_(std::move(endWaitingSound)) {
    Form1* window = &form;
    // Every connection has the window as its context and is undone with the handlers.
    const auto on = [this, window](auto* sender, auto signal, auto slot) {
        connections_.push_back(QObject::connect(sender, signal, window, slot));
    };
    on(form.Command1(), &QPushButton::clicked,
       [window] { window->changeScreen(Screen::ChoosePictures); });
    on(form.Command2(), &QPushButton::clicked,
       [window] { window->changeScreen(Screen::OpenTalk); });
    on(form.Command3(), &QPushButton::clicked, [this, window] {
        capture.click(window->File1()->selection(), window->File2()->selection());
    });
    on(form.Command4(), &QPushButton::clicked,
       [this, window] { soundChoice.click(window->File1()->selection()); });
    on(form.Command5(), &QPushButton::clicked, [this] { recording.click(); });
    on(window, &Form1::command5KeyDown, [this](int key) { recorder.keyDown(key); });
    on(window, &Form1::command5KeyUp, [this](int key) { recorder.keyUp(key); });
    on(form.Timer1(), &QTimer::timeout, [this] { recording.tick(); });
    on(form.Command6(), &QPushButton::clicked, [this, window] {
        saver.click(window->Dir1()->path().toStdString(), window->Text1()->text().toStdString());
    });
    on(form.Command7(), &QPushButton::clicked, [this, window, &boxes] {
        if (const Result<> played = player.click(window->File1()->selection()); !played.ok()) {
            boxes.MsgBox(wording::TalkFileProblem(played.why()), MB_OK);
        }
    });
    on(form.Timer2(), &QTimer::timeout, [this] { player.tick(); });
    // A right-click on a talk in the open screen's file list offers its export.
    form.File1()->setContextMenuPolicy(Qt::CustomContextMenu);
    on(form.File1(), &QWidget::customContextMenuRequested,
       [this](const QPoint& position) { exportMenu.showMenu(position); });
    on(window, &Form1::closing, [this] {
        sampler_.stop();
        stepper_.stop();
        if (endWaitingSound_) {
            endWaitingSound_();
        }
    });
}

Handlers::~Handlers() {
    for (const QMetaObject::Connection& connection : connections_) {
        QObject::disconnect(connection);
    }
}

}  // namespace mumblo
