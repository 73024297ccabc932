#pragma once

#include <QMetaObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

#include "app/PlayScreen.h"
#include "app/QtTicker.h"
#include "app/RecordingScreen.h"
#include "app/SetCapture.h"
#include "app/SoundChoice.h"
#include "app/TalkExportMenu.h"
#include "app/TalkSaver.h"
#include "platform/MessageBoxService.h"
#include "platform/SoundPlayer.h"
#include "recording/Recorder.h"
#include "talk/TalkPlayer.h"

namespace mumblo {

class Form1;

// The one place that wires the program: builds the handler of every button, key and timer of the
// main window over the window's state, frames and captions and the given services, and connects
// each to its control. The program, the benchmarks and the tests all wire through it, so they
// run the same connections.
class Handlers {
public:
    // `endWaitingSound` runs when the user closes the window, to end a sound the window waits for.
    Handlers(Form1& form, MessageBoxService& boxes, SoundPlayer& sound,
             std::function<void()> endWaitingSound = {});
    // Disconnects every control, so a window that outlives the handlers calls none of them.
    ~Handlers();
    Handlers(const Handlers&) = delete;
    Handlers& operator=(const Handlers&) = delete;

    // Plays the talk file at `path` as Play does with it chosen (the program's argument); a file
    // that is no talk gets Play's message. The main menu shows afterwards.
    void playTalk(const QString& path);
    // Escape on the window: the way back from the screen on view.
    void escape();

private:
    // The window's two 50 ms timers as the handlers order their ticks; made before the handlers.
    QtTicker sampler_;     // Timer1
    QtTicker stepper_;     // Timer2
    QTimer previewTimer_;  // looks at the sound screen's preview
    QtTicker previewPoll_;
    Form1& form_;

public:
    SetCapture capture;         // Command3
    SoundChoice soundChoice;    // Command4, previewPoll_
    Recorder recorder;          // Command5, its keys, Timer1
    RecordingScreen recording;  // the questions of Command5 and Timer1
    TalkSaver saver;            // Command6
    TalkPlayer player;          // Timer2
    PlayScreen playScreen;      // Command7, over the player
    TalkExportMenu exportMenu;  // File1's right-click menu on the open screen

private:
    std::function<void()> endWaitingSound_;
    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace mumblo
