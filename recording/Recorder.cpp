#include "recording/Recorder.h"

namespace mumblo {

Recorder::Recorder(AppState& state, MessageBoxService& boxes, SoundPlayer& sound,
                   ScreenChanger& screens, FramePresenter& frames, TextControl& button,
                   QTimer& timer1)
    : state_(state),
      boxes_(boxes),
      sound_(sound),
      screens_(screens),
      frames_(frames),
      button_(button),
      timer1_(timer1) {}

void Recorder::click() {}
void Recorder::keyDown(int) {}
void Recorder::keyUp(int) {}
void Recorder::tick() {}

}  // namespace mumblo
