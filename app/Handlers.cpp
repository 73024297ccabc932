/*
 * Builds each handler object over the window's state, frames, captions and the given services,
 * then connects every button, key, timer and window signal to the handler method that does its
 * work. The three tickers are declared ahead of the handlers in Handlers, so they exist when the
 * recorder, player and sound choice take them. Every connection is kept in connections_ for the
 * destructor to undo. playTalk turns a plain path into a selection for the Play button's handler.
 * escape picks the way back from the screen number held in the state.
 */
#include "app/Handlers.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include "app/DirList.h"
#include "app/FileList.h"
#include "app/Form1.h"
#include "platform/TalkExportJob.h"

namespace mumblo {

Handlers::Handlers(Form1& form, MessageBoxService& boxes, SoundPlayer& sound,
                   std::function<void()> endWaitingSound)
    : sampler_(*form.Timer1()),
      stepper_(*form.Timer2()),
      previewPoll_(previewTimer_),
      form_(form),
      capture(form.state(), boxes, form),
      soundChoice(form.state(), boxes, sound, form, form.Command4Caption(), previewPoll_),
      recorder(form.state(), sound, form.frames(), form.Command5Caption(), sampler_),
      recording(recorder, boxes, form),
      saver(form.state(), boxes, form),
      player(form.state(), sound, form, form.frames(), stepper_),
      playScreen(player, form.state(), boxes, form),
      exportMenu(form, boxes, TalkExportJob::toolBesideProgram()),
      endWaitingSound_(std::move(endWaitingSound)) {
    // The lambdas capture the window by pointer and read its lists when a click comes, so they
    // always see the current selection.
    Form1* window = &form;
    // Every connection has the window as its context and is undone with the handlers.
    const auto on = [this, window](auto* sender, auto signal, auto slot) {
        // Because the window is the context object, Qt drops the connection by itself if the
        // window is destroyed first.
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
    // The sound screen's preview is polled by a timer the handlers own, not by one of the window's
    // two timers.
    on(&previewTimer_, &QTimer::timeout, [this] { soundChoice.tick(); });
    // Of all the screens, only the sound screen has work to do on entry: ending a preview left
    // running and resetting its caption.
    on(window, &Form1::screenShown, [this](Screen screen) {
        if (screen == Screen::ChooseSound) {
            soundChoice.enter();
        }
    });
    on(form.Command5(), &QPushButton::clicked, [this] { recording.click(); });
    on(window, &Form1::command5KeyDown, [this](int key) { recorder.keyDown(key); });
    on(window, &Form1::command5KeyUp, [this](int key) { recorder.keyUp(key); });
    // Each sampler tick goes through the recording screen, which turns the recorder's tick result
    // into notices and a stop.
    on(form.Timer1(), &QTimer::timeout, [this] { recording.tick(); });
    on(form.Command6(), &QPushButton::clicked, [this, window] {
        // The save button passes the first directory list's path and the typed name, both as
        // std::string.
        saver.click(window->Dir1()->path().toStdString(), window->Text1()->text().toStdString());
    });
    on(form.Command7(), &QPushButton::clicked,
       [this, window] { playScreen.click(window->File1()->selection()); });
    on(form.Timer2(), &QTimer::timeout, [this] { player.tick(); });
    // A right-click on a talk in the open screen's file list offers its export.
    form.File1()->setContextMenuPolicy(Qt::CustomContextMenu);
    on(form.File1(), &QWidget::customContextMenuRequested,
       [this](const QPoint& position) { exportMenu.showMenu(position); });
    // Escape is the way back on every screen; a shortcut, so that it never reaches the recording
    // keys or a list.
    auto* escapeKey = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    on(escapeKey, &QShortcut::activated, [this] { escape(); });
    // All three tickers are stopped first, so no handler tick runs while the program ends; the
    // waiting sound is ended only when a callback was given.
    on(window, &Form1::closing, [this] {
        sampler_.stop();
        stepper_.stop();
        previewPoll_.stop();
        if (endWaitingSound_) {
            endWaitingSound_();
        }
    });
}

void Handlers::playTalk(const QString& path) {
    const QFileInfo talk(path);
    // encodeName gives the directory and file name in the local file-system encoding, split the
    // way a list selection carries them.
    const FileSelection file{0, QFile::encodeName(talk.absolutePath()).toStdString(),
                             QFile::encodeName(talk.fileName()).toStdString()};
    playScreen.click(file);
}

void Handlers::escape() {
    // A ScreenMode holding no screen number gives an empty optional, and Escape then does nothing.
    const std::optional<Screen> screen = ScreenOf(form_.state().ScreenMode);
    if (!screen) {
        return;
    }
    switch (*screen) {
        // The main menu has nowhere further back.
        case Screen::MainMenu:
            break;
        case Screen::ChoosePictures:
            form_.changeScreen(Screen::MainMenu);
            break;
        case Screen::ChooseSound:
            soundChoice.escape();
            break;
        case Screen::RecordTalk:
            recording.escape();
            break;
        case Screen::SaveTalk:
            saver.escape();
            break;
        case Screen::OpenTalk:
        // Both screens share one handler, which tells them apart by ScreenMode.
        case Screen::PlayTalk:
            playScreen.escape();
            break;
    }
}

Handlers::~Handlers() {
    // Undoing each connection here keeps a window that outlives the handlers from calling into
    // destroyed members.
    for (const QMetaObject::Connection& connection : connections_) {
        QObject::disconnect(connection);
    }
}

}  // namespace mumblo
