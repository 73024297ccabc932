#pragma once

#include <QImage>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "app/ButtonCaption.h"
#include "core/AppState.h"
#include "core/ScreenChanger.h"
#include "pictures/FrameSurfaces.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace mumblo {

class DirList;
class DriveList;
class FileList;

// The main window: owns the program's state, every control, the two 50 ms timers (whose handlers
// alone start and stop them: the sampler the recorder, the stepper the player), the frame
// surfaces and the window's picture (the top-left 400 x 400 block that frames are copied onto).
// It lays out the seven screens; the buttons' work is done by the handler objects that main
// connects to its controls.
class Form1 : public QWidget, public ScreenChanger {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    // Start-up, once, before the window is first shown: the outer width becomes 400 pixels, the
    // window is centred on `screenSize` (the primary screen's size when empty), and the main
    // menu is laid out.
    void Load(QSize screenSize = {});

    // Applies the screen whose number stands in ScreenMode; any other value changes nothing.
    void ShowScreen();
    void changeScreen(Screen screen) override;

    AppState& state() { return *state_; }
    const AppState& state() const { return *state_; }
    FrameSurfaces& frames() { return frames_; }

    // The window's picture as shown: background where nothing was copied since the last clear.
    QImage windowPicture() const;
    // Removes everything copied onto the window; the background colour shows.
    void clearWindow();

    QPushButton* Command1() const { return command_[0]; }
    QPushButton* Command2() const { return command_[1]; }
    QPushButton* Command3() const { return command_[2]; }
    QPushButton* Command4() const { return command_[3]; }
    QPushButton* Command5() const { return command_[4]; }
    QPushButton* Command6() const { return command_[5]; }
    QPushButton* Command7() const { return command_[6]; }
    QLabel* Label1() const { return label_[0]; }
    QLabel* Label2() const { return label_[1]; }
    QLabel* Label3() const { return label_[2]; }
    QLineEdit* Text1() const { return text1_; }
    DriveList* Drive1() const { return pane_[0].drive; }
    DirList* Dir1() const { return pane_[0].dir; }
    FileList* File1() const { return pane_[0].file; }
    DriveList* Drive2() const { return pane_[1].drive; }
    DirList* Dir2() const { return pane_[1].dir; }
    FileList* File2() const { return pane_[1].file; }
    QWidget* Picture1() const { return picture1_; }
    QTimer* Timer1() const { return timer1_; }
    QTimer* Timer2() const { return timer2_; }

    TextControl& Command4Caption() { return *command4Caption_; }
    TextControl& Command5Caption() { return *command5Caption_; }

    // The window's background, shown wherever no frame has been copied: yellow.
    static constexpr QRgb kWindowBackground = 0xFFFFFF00;

signals:
    // Key events of the Start/Stop button, as virtual-key codes. The toolkit's synthetic releases
    // during auto-repeat are not passed on: a held key repeats only its key-down.
    void command5KeyDown(int keyCode);
    void command5KeyUp(int keyCode);
    // The user closed the window; the program ends.
    void closing();
    // ShowScreen laid out `screen` and did its entry work.
    void screenShown(mumblo::Screen screen);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // One browsing pane: its drive list, directory list and file list, kept in step.
    struct Pane {
        DriveList* drive = nullptr;
        DirList* dir = nullptr;
        FileList* file = nullptr;
    };
    // A control and the screens that show it, one bit per screen number.
    struct ShownOn {
        QWidget* control;
        unsigned screens;
    };

    void createControls();

    std::unique_ptr<AppState> state_;
    QImage picture_;  // the window's top-left 400 x 400 block
    bool hasPicture_ = false;
    FrameSurfaces frames_;

    QPushButton* command_[7] = {};
    QLabel* label_[3] = {};
    QLineEdit* text1_ = nullptr;
    std::array<Pane, 2> pane_{};
    QWidget* picture1_ = nullptr;
    QTimer* timer1_ = nullptr;
    QTimer* timer2_ = nullptr;
    std::unique_ptr<ButtonCaption> command4Caption_;
    std::unique_ptr<ButtonCaption> command5Caption_;
    std::vector<ShownOn> shownOn_;  // every control, with the screens that show it
};

}  // namespace mumblo
