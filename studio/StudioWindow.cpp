/*
 * The main editing window: it lays out slot buttons for the mouth pictures, a panel of draft
 * settings, a picture view and a timeline, and turns menu actions and keys into calls on an
 * EditSession that holds the open talk. Opening or making a talk replaces the session and clears
 * the picture, sound clip and waveform caches, then a zero-interval timer builds the waveform a
 * chunk at a time between events. Playback and punch-in share one single-shot stepper timer that
 * reads the played position from the sound player, or from an elapsed clock when the player gives
 * none, and re-arms itself for the next tick boundary. While either runs, the edit actions are
 * disabled, and during punch-in an application-wide event filter takes the Z and 1 to 4 keys.
 * Changes end in refresh(), which rebuilds only the thumbnails whose frame data changed, shows the
 * playhead's tick and updates the title.
 */
#include "studio/StudioWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/FileKinds.h"
#include "cues/Align.h"
#include "cues/CueFiles.h"
#include "pictures/CaptureFrame.h"
#include "platform/Colour.h"
#include "platform/PictureLoader.h"
#include "platform/SoundPlayer.h"
#include "studio/ExportRun.h"
#include "studio/NewTalkDialog.h"
#include "studio/PictureFit.h"
#include "studio/PictureView.h"
#include "studio/TimelineView.h"
#include "talk/TalkFile.h"
#include "talk/TalkName.h"
#include "talk/TalkSave.h"
#include "talk/Timeline.h"
#include "talk/TrackEdits.h"

namespace mumblo::studio {

namespace {

// Side in pixels of each slot button's icon; refresh() scales each picture to fit inside this
// square, keeping its aspect ratio.
constexpr int kThumbSide = 72;
constexpr int kGrainMs = 60;         // a scrub step plays this much of the sound
constexpr int kStepFallbackMs = 10;  // the stepper's pace when no sound position is known
// Work handed to the waveform builder on each turn of the zero-interval timer, so building a long
// sound's waveform is spread over many event-loop turns instead of blocking the window.
constexpr int kWaveFramesPerStep = 96000;
const QString kTalkFilter = QStringLiteral("Mumblo talks (*.mbl)");

// Converts the core's std::string values for Qt; QString::fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// buildPanels() must come before refresh(), which walks thumbs_ and updates timeline_. The sound
// player is held by reference, so it has to outlive the window.
StudioWindow::StudioWindow(SoundPlayer& sound, QString exportTool)
    : sound_(sound), exportTool_(std::move(exportTool)) {
    setAcceptDrops(true);
    buildPanels();
    buildActions();
    waveTimer_.setInterval(0);
    // Each turn gives the builder one more chunk; the timer stops when there is no builder or
    // step() returns false, and the timeline is repainted every time so the waveform grows on
    // screen.
    connect(&waveTimer_, &QTimer::timeout, this, [this] {
        if (!waveBuilder_ || !waveBuilder_->step(kWaveFramesPerStep)) {
            waveTimer_.stop();
        }
        timeline_->update();
    });
    // Single-shot: every step re-arms the timer itself with the delay to the next tick boundary. A
    // precise timer keeps those short delays from being rounded. Punch-in is checked first;
    // punchIn() refuses while playing and togglePlay() refuses during punch-in, so only one of the
    // two is ever stepped.
    stepper_.setSingleShot(true);
    stepper_.setTimerType(Qt::PreciseTimer);
    connect(&stepper_, &QTimer::timeout, this, [this] {
        if (punch_) {
            punchStep();
        } else if (playing_) {
            playStep();
        }
    });
    // Installed on the whole application so that punch-in keys are seen whichever widget has the
    // focus; eventFilter() passes everything through when no punch-in runs.
    qApp->installEventFilter(this);
    refresh();
}

StudioWindow::~StudioWindow() {
    // Removed first so the application no longer calls into a window being destroyed.
    qApp->removeEventFilter(this);
    // Silence before the scratch folder with the sound playing goes.
    sound_.sndPlaySound(std::string(), SND_ASYNC);
}

// Slot buttons are stored at index (set - 1) * kFrameCount + frame - 1, the same index that
// refresh(), pictureOf() and the caches use; for example set 2, frame 1 lands at index
// kFrameCount.
void StudioWindow::buildPanels() {
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    auto* top = new QHBoxLayout;

    auto* sets = new QGroupBox(QStringLiteral("Sets (click to replace)"), central);
    auto* grid = new QGridLayout(sets);
    for (int set = 1; set <= kSetCount; ++set) {
        grid->addWidget(new QLabel(QStringLiteral("%1").arg(set), sets), set - 1, 0);
        for (int frame = 1; frame <= kFrameCount; ++frame) {
            auto* button = new QToolButton(sets);
            // Clicking a slot button does not move keyboard focus, so the timeline keeps the focus
            // given to it at the end of this method.
            button->setFocusPolicy(Qt::NoFocus);
            button->setIconSize(QSize(kThumbSide, kThumbSide));
            button->setToolTip(
                QStringLiteral("Set %1, mouth %2: click to replace")
                    .arg(set)
                    .arg(frame == 1 ? QStringLiteral("closed") : QStringLiteral("open")));
            connect(button, &QToolButton::clicked, this,
                    [this, set, frame] { replacePicture(set, frame); });
            grid->addWidget(button, set - 1, frame);
            thumbs_[static_cast<std::size_t>((set - 1) * kFrameCount + frame - 1)] = button;
        }
    }
    fit_ = new QComboBox(sets);
    // replacePicture() casts the current index straight to Fit, so these items must stay in the
    // order of Fit's values.
    fit_->addItems({QStringLiteral("contain"), QStringLiteral("cover"), QStringLiteral("crop")});
    fit_->setFocusPolicy(Qt::ClickFocus);
    grid->addWidget(new QLabel(QStringLiteral("Fit:"), sets), kSetCount, 0);
    grid->addWidget(fit_, kSetCount, 1, 1, 2);
    top->addWidget(sets, 0, Qt::AlignTop);

    picture_ = new PictureView(central);
    auto* scroll = new QScrollArea(central);
    scroll->setWidget(picture_);
    scroll->setAlignment(Qt::AlignCenter);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setMinimumSize(kPictureSide + 4, kPictureSide + 4);
    top->addWidget(scroll, 1);

    auto* panel = new QGroupBox(QStringLiteral("Draft (D)"), central);
    auto* form = new QFormLayout(panel);
    openDb_ = new QDoubleSpinBox(panel);
    openDb_->setRange(0.5, 40.0);
    // Each control starts at the value of a default DraftSettings; draftChoice() reads the
    // controls back when drafting.
    openDb_->setValue(draft::DraftSettings{}.openDb);
    openDb_->setSuffix(QStringLiteral(" dB"));
    minOpenMs_ = new QSpinBox(panel);
    minOpenMs_->setRange(0, 1000);
    minOpenMs_->setValue(draft::DraftSettings{}.minOpenMs);
    minOpenMs_->setSuffix(QStringLiteral(" ms"));
    leadMs_ = new QSpinBox(panel);
    leadMs_->setRange(0, 500);
    leadMs_->setValue(draft::DraftSettings{}.leadMs);
    leadMs_->setSuffix(QStringLiteral(" ms"));
    minRunTicks_ = new QSpinBox(panel);
    // At least one tick, since a run shorter than one tick has no meaning; the tooltip explains
    // that 1 keeps every opening.
    minRunTicks_->setRange(1, kMaxTicks);
    minRunTicks_->setValue(draft::DraftSettings{}.minRunTicks);
    minRunTicks_->setSuffix(QStringLiteral(" ticks"));
    minRunTicks_->setToolTip(
        QStringLiteral("No opening or closed gap shorter than this unless the sound plainly has "
                       "one; 1 keeps every opening the sound shows"));
    setOrder_ = new QComboBox(panel);
    // draftChoice() maps index 1 to SetOrder::Cycle and every other index to SetOrder::One, so
    // this order must stay as it is.
    setOrder_->addItems({QStringLiteral("one"), QStringLiteral("cycle")});
    minHold_ = new QSpinBox(panel);
    // 0 and 1 are allowed here, but minimumHold() refuses values under 2 and only posts a hint.
    minHold_->setRange(0, kMaxTicks);
    minHold_->setSuffix(QStringLiteral(" ticks"));
    form->addRow(QStringLiteral("Open within"), openDb_);
    form->addRow(QStringLiteral("Shortest opening"), minOpenMs_);
    form->addRow(QStringLiteral("Open early by"), leadMs_);
    form->addRow(QStringLiteral("Shortest run"), minRunTicks_);
    form->addRow(QStringLiteral("Sets"), setOrder_);
    form->addRow(QStringLiteral("Minimum hold"), minHold_);
    loop_ = new QCheckBox(QStringLiteral("Loop the selection"), panel);
    form->addRow(loop_);
    for (QWidget* widget : std::initializer_list<QWidget*>{
             openDb_, minOpenMs_, leadMs_, minRunTicks_, setOrder_, minHold_, loop_}) {
        widget->setFocusPolicy(Qt::ClickFocus);
    }
    top->addWidget(panel, 0, Qt::AlignTop);
    outer->addLayout(top, 1);

    timeline_ = new TimelineView(central);
    timeline_->scrubbed = [this](int tick) { scrubTo(tick); };
    // A drag on the timeline becomes the session's selection and moves the playhead to the
    // selection's end; it is ignored while recording, because the punch-in range is fixed when
    // recording starts.
    timeline_->selected = [this](int from, int to) {
        if (!session_ || punch_) {
            return;
        }
        session_->select(from, to);
        moveTo(to);
    };
    outer->addWidget(timeline_);
    position_ = new QLabel(central);
    outer->addWidget(position_);
    setCentralWidget(central);
    timeline_->setFocus();
}

// Every action is added to the window itself, so its shortcut works anywhere in the window whether
// or not a menu is open. An empty key sequence leaves the action without a shortcut, reachable
// only from its menu.
QAction* StudioWindow::addKey(const QString& text, const QKeySequence& key,
                              std::function<void()> run) {
    auto* action = new QAction(text, this);
    if (!key.isEmpty()) {
        action->setShortcut(key);
    }
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    addAction(action);
    return action;
}

void StudioWindow::buildActions() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(addKey(QStringLiteral("&New talk\u2026"), QKeySequence(Qt::CTRL | Qt::Key_N),
                           [this] { newTalk(); }));
    file->addAction(addKey(QStringLiteral("&Open\u2026"), QKeySequence(Qt::CTRL | Qt::Key_O),
                           [this] { openDialog(); }));
    file->addAction(
        addKey(QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S), [this] { save(); }));
    file->addAction(addKey(QStringLiteral("Save &as\u2026"),
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { saveAs(); }));
    file->addAction(addKey(QStringLiteral("Record from the &microphone\u2026"),
                           QKeySequence(Qt::CTRL | Qt::Key_M), [this] { recordVoice(); }));
    file->addSeparator();
    file->addAction(addKey(QStringLiteral("&Import cues\u2026"), {}, [this] { importCues(); }));
    file->addAction(addKey(QStringLiteral("Export &cues\u2026"), {}, [this] { exportCues(); }));
    file->addAction(addKey(QStringLiteral("&Export video, GIF or frames\u2026"),
                           QKeySequence(Qt::CTRL | Qt::Key_E), [this] { exportTalk(); }));
    file->addSeparator();
    file->addAction(
        addKey(QStringLiteral("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); }));

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    // Edit actions are also kept in editActions_, which play() and punchIn() disable and
    // stopPlaying() and endPunchIn() enable again; this includes Select all, Draft and Re-record.
    const auto editKey = [&](const QString& text, const QKeySequence& key,
                             std::function<void()> run) {
        QAction* action = addKey(text, key, std::move(run));
        edit->addAction(action);
        editActions_.push_back(action);
        return action;
    };
    editKey(QStringLiteral("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), [this] {
        if (session_ && session_->undo()) {
            refresh();
        }
    });
    editKey(QStringLiteral("&Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] {
        if (session_ && session_->redo()) {
            refresh();
        }
    });
    edit->addSeparator();
    editKey(QStringLiteral("Select &all"), QKeySequence(Qt::CTRL | Qt::Key_A), [this] {
        if (session_) {
            session_->selectAll();
            refresh();
        }
    });
    // Bare letter keys with no modifier, so they do not clash with Ctrl+O or Ctrl+C-style
    // shortcuts.
    editKey(QStringLiteral("Mark &open"), QKeySequence(Qt::Key_O), [this] {
        if (session_) {
            edited(session_->markPicture(Picture::Second));
        }
    });
    editKey(QStringLiteral("Mark &closed"), QKeySequence(Qt::Key_C), [this] {
        if (session_) {
            edited(session_->markPicture(Picture::First));
        }
    });
    // Qt::Key_1 to Key_9 are consecutive, so Key_0 + set gives key 1 for set 1, key 2 for set 2
    // and so on.
    for (int set = 1; set <= kSetCount; ++set) {
        editKey(QStringLiteral("Mark set &%1").arg(set), QKeySequence(Qt::Key_0 + set),
                [this, set] {
                    if (session_) {
                        edited(session_->markSet(set));
                    }
                });
    }
    editKey(QStringLiteral("&Draft the mouth"), QKeySequence(Qt::Key_D), [this] { draft(); });
    editKey(QStringLiteral("&Re-record the selection"), QKeySequence(Qt::Key_R),
            [this] { punchIn(); });
    editKey(QStringLiteral("Nudge earlier"), QKeySequence(Qt::ALT | Qt::Key_Left), [this] {
        if (session_) {
            edited(session_->nudge(-1));
        }
    });
    editKey(QStringLiteral("Nudge later"), QKeySequence(Qt::ALT | Qt::Key_Right), [this] {
        if (session_) {
            edited(session_->nudge(1));
        }
    });
    editKey(QStringLiteral("A&lign to the sound\u2026"), {}, [this] { align(); });
    editKey(QStringLiteral("&Minimum hold"), {}, [this] { minimumHold(); });

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    QAction* doubled = addKey(QStringLiteral("Picture \u00d72"), QKeySequence(Qt::Key_X),
                              [this] { picture_->setDoubled(!picture_->doubled()); });
    doubled->setCheckable(true);
    view->addAction(doubled);
    view->addAction(addKey(QStringLiteral("&Live view\u2026"), QKeySequence(Qt::CTRL | Qt::Key_L),
                           [this] { openLiveView(); }));

    QMenu* play = menuBar()->addMenu(QStringLiteral("&Play"));
    play->addAction(addKey(QStringLiteral("Play or stop"), QKeySequence(Qt::Key_Space),
                           [this] { togglePlay(); }));
    play->addAction(addKey(QStringLiteral("First tick"), QKeySequence(Qt::Key_Home), [this] {
        // There is no session check here because moveTo() returns at once when no talk is open.
        if (!punch_) {
            moveTo(1);
        }
    }));
    play->addAction(addKey(QStringLiteral("Last tick"), QKeySequence(Qt::Key_End), [this] {
        if (session_ && !punch_) {
            moveTo(session_->length());
        }
    }));
    play->addAction(addKey(QStringLiteral("Previous tick"), QKeySequence(Qt::Key_Left), [this] {
        if (session_ && !punch_) {
            moveTo(session_->playhead() - 1);
        }
    }));
    play->addAction(addKey(QStringLiteral("Next tick"), QKeySequence(Qt::Key_Right), [this] {
        if (session_ && !punch_) {
            moveTo(session_->playhead() + 1);
        }
    }));
    // Copied into both actions below. follow() keeps the changed end of the selection in view
    // before refresh() redraws it.
    const auto extend = [this](int ticks) {
        if (session_ && !punch_) {
            session_->extendSelection(ticks);
            timeline_->follow();
            refresh();
        }
    };
    play->addAction(addKey(QStringLiteral("Extend the selection back"),
                           QKeySequence(Qt::SHIFT | Qt::Key_Left), [extend] { extend(-1); }));
    play->addAction(addKey(QStringLiteral("Extend the selection on"),
                           QKeySequence(Qt::SHIFT | Qt::Key_Right), [extend] { extend(1); }));
    play->addAction(addKey(QStringLiteral("Stop, or clear the selection"),
                           QKeySequence(Qt::Key_Escape), [this] {
                               // Escape does the first thing that applies: give up a recording,
                               // else stop playback, else clear the selection.
                               if (punch_) {
                                   endPunchIn(false);
                               } else if (playing_) {
                                   stopPlaying();
                               } else if (session_) {
                                   session_->clearSelection();
                                   refresh();
                               }
                           }));
}

// ------------------------------------------------------------------ opening and saving

bool StudioWindow::openTalk(const QString& path) {
    // The file is read into a new Talk before anything is torn down, so a failed read leaves the
    // open talk as it was.
    auto talk = std::make_unique<Talk>();
    const std::string file = QFileInfo(path).absoluteFilePath().toStdString();
    // A save there that a killed program left half done is finished first: a whole pair is read.
    SettleTalkFolder(file);
    if (const Result<> read = ReadTalkFile(*talk, file); !read.ok()) {
        fail(QStringLiteral("The file \"%1\" %2.").arg(Q(read.path()), Q(read.error())));
        return false;
    }
    talk->SoundPath = SoundCompanionPath(file);
    // Recording and playback are stopped before the session is replaced, because their steps read
    // session_.
    if (punch_) {
        endPunchIn(false);
    }
    stopPlaying();
    session_ = std::make_unique<EditSession>(std::move(talk), file);
    // Recording the sound path now keeps refresh() from calling followSound() for the talk just
    // opened.
    soundShown_ = session_->soundPath();
    // The picture caches and the sound clip belong to the old session; pictures are cached by
    // frame data address, and a new session may reuse old addresses.
    forgetPictures();
    clip_.reset();
    clipUnreadable_ = false;
    waveBuilder_.reset();
    if (Result<std::unique_ptr<WaveformBuilder>> wave =
            WaveformBuilder::open(session_->soundPath());
        wave.ok()) {
        waveBuilder_ = std::move(wave.value());
        // The first second at once, so that the first paint shows sound; the rest between events.
        waveBuilder_->step(waveBuilder_->waveform().ms() + 48000);
        waveTimer_.start();
    } else {
        status(QStringLiteral("The talk's sound cannot be read: %1").arg(Q(wave.error())));
    }
    // The timeline always gets a waveform: the empty one when the sound could not be opened.
    timeline_->show(session_.get(), waveBuilder_ ? &waveBuilder_->waveform() : &emptyWave_);
    timeline_->setFocus();
    refresh();
    return true;
}

// Works like openTalk() for a talk built in memory: there is no path, it is marked unsaved so
// settleChanges() will ask about it, and a sound that fails to open is passed over without a
// message.
void StudioWindow::takeMadeTalk(std::unique_ptr<Talk> talk, bool recordNext) {
    if (punch_) {
        endPunchIn(false);
    }
    stopPlaying();
    session_ = std::make_unique<EditSession>(std::move(talk));
    soundShown_ = session_->soundPath();
    session_->markUnsaved();
    forgetPictures();
    clip_.reset();
    clipUnreadable_ = false;
    waveBuilder_.reset();
    if (auto wave = WaveformBuilder::open(session_->soundPath()); wave.ok()) {
        waveBuilder_ = std::move(wave.value());
        waveTimer_.start();
    }
    timeline_->show(session_.get(), waveBuilder_ ? &waveBuilder_->waveform() : &emptyWave_);
    timeline_->setFocus();
    refresh();
    // Selects every tick first, so punchIn() records over the whole new talk.
    if (recordNext) {
        session_->selectAll();
        punchIn();
    }
}

void StudioWindow::openDialog() {
    if (!settleChanges()) {
        return;
    }
    // The dialog starts in the folder of the open talk, or in the dialog's default folder when
    // none is open or the talk is untitled.
    const QString start = session_ ? QFileInfo(Q(session_->path())).absolutePath() : QString();
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open a talk"), start, kTalkFilter);
    if (!path.isEmpty()) {
        openTalk(path);
    }
}

void StudioWindow::newTalk() {
    if (!settleChanges()) {
        return;
    }
    NewTalkDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    std::unique_ptr<Talk> talk = dialog.takeTalk();
    if (talk) {
        takeMadeTalk(std::move(talk), dialog.recordNext());
    }
}

// Returns true when the current session may be dropped: no session, no changes, a successful save,
// or Discard. Cancel, closing the question, or a failed save returns false, and the caller then
// keeps the session.
bool StudioWindow::settleChanges() {
    if (!session_ || !session_->modified()) {
        return true;
    }
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Unsaved changes"),
        QStringLiteral("Save the changes to \"%1\"?").arg(talkName()),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Save) {
        return save();
    }
    return answer == QMessageBox::Discard;
}

bool StudioWindow::save() {
    if (!session_) {
        return false;
    }
    // An untitled talk has no path yet, so saving it goes through the Save As dialog.
    if (session_->path().empty()) {
        return saveAs();
    }
    return saveTo(Q(session_->path()));
}

bool StudioWindow::saveAs() {
    if (!session_) {
        return false;
    }
    QFileDialog dialog(this, QStringLiteral("Save the talk as"), QString(), kTalkFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!session_->path().empty()) {
        const QFileInfo current(Q(session_->path()));
        dialog.setDirectory(current.absolutePath());
        dialog.selectFile(current.fileName());
    }
    dialog.setDefaultSuffix(QStringLiteral("mbl"));
    // The studio asks about replacing itself, naming the sound that goes with the talk.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    QString target = QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
    // A typed name without the suffix gets it: "voice" becomes "voice.mbl".
    if (!target.endsWith(QStringLiteral(".mbl"))) {
        target += QStringLiteral(".mbl");
    }
    // Asks only when the target is another existing file; saving again over the talk's own path
    // does not ask.
    if (target.toStdString() != session_->path() && QFileInfo::exists(target) &&
        QMessageBox::question(
            this, QStringLiteral("Replace the talk?"),
            QStringLiteral("\"%1\" already exists. Replace it and its sound?").arg(target),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        return false;
    }
    return saveTo(target);
}

// Checks the suffix and the name, prepares the talk and its sound as a pair, asks about any older
// sound that would be removed, and only then places the files; a refusal or failure before place()
// leaves the disk untouched.
bool StudioWindow::saveTo(const QString& target) {
    const QFileInfo info(target);
    const std::string folder = info.absolutePath().toStdString();
    // completeBaseName keeps inner dots: "my.talk.mbl" gives the name "my.talk".
    const std::string name = info.completeBaseName().toStdString();
    if (info.suffix() != QStringLiteral("mbl")) {
        fail(QStringLiteral("A talk's name ends in .mbl."));
        return false;
    }
    if (ProblemOfTalkName(name) != NameProblem::None) {
        fail(QStringLiteral("\"%1\" cannot name a talk: a talk's name is not empty, does not begin "
                            "with a full stop and holds no slash or control character.")
                 .arg(Q(name)));
        return false;
    }
    // The talk to write is built by the session as a separate object, so preparing and placing it
    // does not touch the talk being edited.
    const std::unique_ptr<Talk> talk = session_->talkToSave();
    const std::string talkPath = TalkSave::TalkPathOf(folder, name);
    Result<std::unique_ptr<TalkSave>> prepared = TalkSave::prepare(*talk, folder, name);
    if (!prepared.ok()) {
        fail(QStringLiteral("The talk could not be saved as \"%1\": %2 (%3).")
                 .arg(Q(talkPath), Q(prepared.error()), Q(prepared.path())));
        return false;
    }
    TalkSave& pair = *prepared.value();
    const std::optional<Failure>& unreadable = pair.soundUnreadable();
    // Asked before place(), so answering No leaves the older sound and talk on disk as they were.
    if (pair.removesOlderSound() &&
        QMessageBox::question(
            this, QStringLiteral("Save without a sound?"),
            QStringLiteral("The talk's sound \"%1\" cannot be read (%2).\n\nThe sound \"%3\" "
                           "already there belongs to an older talk. Save the talk without a sound, "
                           "and remove that older sound?")
                .arg(Q(unreadable->path), Q(unreadable->message), Q(pair.soundPath())),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        return false;
    }
    if (const Result<> placed = pair.place(); !placed.ok()) {
        fail(QStringLiteral("The talk could not be saved as \"%1\": %2 (%3). The files of that "
                            "name are left as they were.")
                 .arg(Q(talkPath), Q(placed.error()), Q(placed.path())));
        return false;
    }
    // When the sound is unreadable but no older sound is removed, the talk is still saved and the
    // user is told afterwards that it has no sound.
    if (unreadable && !pair.removesOlderSound()) {
        fail(QStringLiteral("The talk was saved without its sound: \"%1\" cannot be read (%2).")
                 .arg(Q(unreadable->path), Q(unreadable->message)));
    }
    // Records the new path, so later saves go there and the title shows the new name.
    session_->markSaved(talkPath);
    status(QStringLiteral("Saved \"%1\".").arg(Q(talkPath)));
    updateTitle();
    return true;
}

// A recording in progress is given up before the unsaved-changes question; if the user then
// cancels, the window stays open with the recording already discarded.
void StudioWindow::closeEvent(QCloseEvent* event) {
    if (punch_) {
        endPunchIn(false);
    }
    stopPlaying();
    if (settleChanges()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void StudioWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

// Only the first dropped URL is used, and only when it is a local file.
void StudioWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.constFirst().isLocalFile()) {
        return;
    }
    event->acceptProposedAction();
    const QString path = urls.constFirst().toLocalFile();
    // Opened once the drop is over, so that a question asked meanwhile is not inside it.
    QTimer::singleShot(0, this, [this, path] {
        if (settleChanges()) {
            openTalk(path);
        }
    });
}

// ------------------------------------------------------------------ edits

void StudioWindow::edited(const Result<>& result) {
    if (!result.ok()) {
        status(QStringLiteral("Not done: %1.").arg(Q(result.error())));
    }
    refresh();
}

// Collects the side panel's current values into the choice used by draft(); align() uses a default
// DraftChoice instead.
DraftChoice StudioWindow::draftChoice() const {
    DraftChoice choice;
    choice.settings.openDb = openDb_->value();
    choice.settings.minOpenMs = minOpenMs_->value();
    choice.settings.leadMs = leadMs_->value();
    choice.settings.minRunTicks = minRunTicks_->value();
    choice.sets = setOrder_->currentIndex() == 1 ? SetOrder::Cycle : SetOrder::One;
    choice.minHoldTicks = minHold_->value();
    return choice;
}

void StudioWindow::draft() {
    if (!session_) {
        return;
    }
    // Drafting runs on the window's thread and blocks it, so the wait cursor is shown until it
    // returns.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Result<DraftedSound> drafted =
        DraftSound(session_->soundPath(), draftChoice(), std::max(1, session_->setCount()));
    QApplication::restoreOverrideCursor();
    if (!drafted.ok()) {
        fail(QStringLiteral("The mouth cannot be drafted: %1").arg(Q(drafted.error())));
        return;
    }
    // With a selection, the whole sound is drafted but only the selected ticks are spliced into
    // the track; with none, the drafted track replaces the whole track.
    if (session_->selection()) {
        edited(session_->spliceFrom(drafted.value().track, *session_->selection()));
        status(QStringLiteral("Drafted ticks %1 to %2.")
                   .arg(session_->selection()->from)
                   .arg(session_->selection()->to));
    } else {
        session_->replaceTrack(std::move(drafted.value().track));
        refresh();
        status(drafted.value().cut
                   ? QStringLiteral("Drafted. The sound is longer than one minute; the talk keeps "
                                    "its first minute.")
                   : QStringLiteral("Drafted the whole talk."));
    }
}

void StudioWindow::minimumHold() {
    if (!session_) {
        return;
    }
    if (minHold_->value() < 2) {
        status(QStringLiteral("Set the minimum hold in the side panel (2 ticks or more)."));
        return;
    }
    edited(session_->holdAtLeast(minHold_->value()));
}

// Estimates how far the mouth is shifted from the sound: the track's openings are compared with
// the syllable onsets that a default one-set draft finds, and the track is moved only if the user
// agrees.
void StudioWindow::align() {
    if (!session_) {
        return;
    }
    const std::vector<int> openings = OpeningsOf(session_->track());
    if (openings.empty()) {
        fail(QStringLiteral("The delay cannot be told: the mouth never opens."));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Result<DraftedSound> drafted = DraftSound(session_->soundPath(), DraftChoice{}, 1);
    QApplication::restoreOverrideCursor();
    if (!drafted.ok()) {
        fail(QStringLiteral("The delay cannot be told: %1").arg(Q(drafted.error())));
        return;
    }
    const std::optional<cues::Delay> delay =
        cues::EstimateDelay(openings, drafted.value().onsetsMs);
    if (!delay) {
        fail(
            QStringLiteral("The delay cannot be told: no shift within 500 ms lays the openings "
                           "on the syllables."));
        return;
    }
    // Zero ticks means no shift is needed, so only the confidence is shown.
    if (delay->ticks == 0) {
        QMessageBox::information(this, QStringLiteral("Align"),
                                 QStringLiteral("The mouth is on time (confidence %1).")
                                     .arg(delay->confidence, 0, 'f', 2));
        return;
    }
    const QString text =
        QStringLiteral(
            "The mouth is %1 ms %2 (%3 ticks), confidence %4.\n\nMove the whole track "
            "%5 by %3 ticks?")
            .arg(std::abs(delay->ms()))
            .arg(delay->ticks > 0 ? QStringLiteral("late") : QStringLiteral("early"))
            .arg(std::abs(delay->ticks))
            .arg(delay->confidence, 0, 'f', 2)
            .arg(delay->ticks > 0 ? QStringLiteral("earlier") : QStringLiteral("later"));
    if (QMessageBox::question(this, QStringLiteral("Align"), text,
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    // The selection is cleared so that the nudge moves the whole track, as the question promises.
    // A positive delay means the mouth is late, so the track is nudged back: 3 ticks late becomes
    // nudge(-3).
    session_->clearSelection();
    edited(session_->nudge(-delay->ticks));
}

void StudioWindow::importCues() {
    if (!session_) {
        return;
    }
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Import cues"), QString(),
        QStringLiteral("Cue files (*.tsv *.txt *.json *.dat);;All files (*)"));
    if (!path.isEmpty()) {
        importCuesFrom(path);
    }
}

// Reads the whole file, detects the format from its name and content, converts the cues to
// pictures with the standard shape map, and replaces the track with Retime's result. Any failure
// stops before the track is touched.
void StudioWindow::importCuesFrom(const QString& path) {
    if (!session_) {
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("The file \"%1\" cannot be read: %2.").arg(path, file.errorString()));
        return;
    }
    const std::string text = file.readAll().toStdString();
    const cues::CueFormat format = cues::DetectFormat(path.toStdString(), text);
    std::optional<int> fps;
    if (format == cues::CueFormat::Dat) {
        // Switch data counts frames: the rate they were made at turns them into time.
        bool given = false;
        fps = QInputDialog::getInt(this, QStringLiteral("Import cues"),
                                   QStringLiteral("Frames per second of the switch data:"),
                                   cues::kDefaultFps, 1, 1000, 1, &given);
        // Cancelling the frame-rate question gives up the import.
        if (!given) {
            return;
        }
    }
    const Result<cues::CueList> list = cues::ReadCues(text, format, fps);
    if (!list.ok()) {
        fail(QStringLiteral("\"%1\" holds no cues the studio reads: %2.")
                 .arg(path, Q(list.error())));
        return;
    }
    const Result<cues::Pictures> pictures =
        cues::PicturesOfCues(list.value(), cues::ShapeMap::Standard());
    if (!pictures.ok()) {
        fail(QStringLiteral("\"%1\": %2.").arg(path, Q(pictures.error())));
        return;
    }
    session_->replaceTrack(Retime(session_->track(), pictures.value().pictures, std::nullopt));
    refresh();
    status(pictures.value().cut ? QStringLiteral("Cues imported; they went on beyond one minute, "
                                                 "the talk keeps the first.")
                                : QStringLiteral("Cues imported."));
}

void StudioWindow::exportCues() {
    if (!session_) {
        return;
    }
    QString chosenFilter;
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export cues"), QString(),
        QStringLiteral("Tab-separated cues (*.tsv);;JSON cues (*.json);;Switch data (*.dat)"),
        &chosenFilter);
    if (path.isEmpty()) {
        return;
    }
    cues::CueWriting how;
    // The format is taken from the file name alone, since no text is passed.
    how.format = cues::DetectFormat(path.toStdString(), "");
    how.soundFile = session_->soundPath();
    const std::string text = cues::WriteCues(session_->track(), how);
    QFile file(path);
    // A write is counted as done only if the file opens, every byte is written and the flush
    // succeeds.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.flush()) {
        fail(QStringLiteral("The cues could not be written to \"%1\": %2.")
                 .arg(path, file.errorString()));
        return;
    }
    status(QStringLiteral("Cues written to \"%1\".").arg(path));
}

// The export tool reads the talk from disk, so a modified or untitled talk must be saved first;
// Cancel or a failed save stops the export.
void StudioWindow::exportTalk() {
    if (!session_) {
        return;
    }
    if (session_->modified() || session_->path().empty()) {
        if (QMessageBox::question(this, QStringLiteral("Export"),
                                  QStringLiteral("The export is made from the saved talk. Save the "
                                                 "changes first?"),
                                  QMessageBox::Save | QMessageBox::Cancel) != QMessageBox::Save ||
            !save()) {
            return;
        }
    }
    RunExport(this, exportTool_, Q(session_->path()));
}

// Sets must be filled in order: with 2 sets filled, set 3 may be picked, but set 4 is refused with
// "Fill set 3 first."
void StudioWindow::replacePicture(int set, int frame) {
    if (!session_ || punch_) {
        return;
    }
    if (set > session_->setCount() + 1) {
        status(QStringLiteral("Fill set %1 first.").arg(session_->setCount() + 1));
        return;
    }
    const QString path = QFileDialog::getOpenFileName(
        this,
        QStringLiteral("Picture for set %1, mouth %2").arg(set).arg(frame == 1 ? "closed" : "open"),
        QString(),
        QStringLiteral(
            "Pictures (*.png *.jpg *.jpeg *.bmp *.gif *.webp *.tif *.tiff);;All files (*)"));
    if (path.isEmpty()) {
        return;
    }
    const Result<QImage> picture = LoadPicture(path.toStdString(), ToQRgb(kCaptureBackground));
    if (!picture.ok()) {
        fail(Q(picture.error()));
        return;
    }
    // The Fit value is the combo's index, matching the order of its items.
    const Fit fit = static_cast<Fit>(fit_->currentIndex());
    edited(session_->replaceFrame(set, frame, FitPicture(picture.value(), fit)));
}

// ------------------------------------------------------------------ showing

void StudioWindow::refresh() {
    const bool open = session_ != nullptr;
    if (open && session_->soundPath() != soundShown_) {
        followSound();
    }
    for (int set = 1; set <= kSetCount; ++set) {
        for (int frame = 1; frame <= kFrameCount; ++frame) {
            const auto slot = static_cast<std::size_t>((set - 1) * kFrameCount + frame - 1);
            QToolButton* button = thumbs_[slot];
            button->setEnabled(open);
            // Sets above max(1, setCount) have no picture and show "+"; at least set 1 is always
            // shown when a talk is open.
            const std::int32_t* source = open && set <= std::max(1, session_->setCount())
                                             ? session_->frame(set, frame)
                                             : nullptr;
            // Same data address as last time means the icon is already right and is left alone.
            if (source && source == thumbSources_[slot]) {
                continue;
            }
            thumbSources_[slot] = source;
            if (source) {
                button->setIcon(
                    QPixmap::fromImage(pictureOf(set, frame)
                                           .scaled(kThumbSide, kThumbSide, Qt::KeepAspectRatio,
                                                   Qt::SmoothTransformation)));
                button->setText(QString());
            } else {
                button->setIcon(QIcon());
                button->setText(QStringLiteral("+"));
            }
        }
    }
    if (open) {
        showTick(session_->playhead());
    }
    timeline_->update();
    updateTitle();
}

// Shows the tick's picture and writes the position line, which gains the selection's range and
// length in ticks when one exists.
void StudioWindow::showTick(int tick) {
    if (!session_) {
        return;
    }
    showPicture(session_->sampleAt(tick));
    QString text = QStringLiteral("Tick %1 of %2  (%3 s)")
                       .arg(tick)
                       .arg(session_->length())
                       .arg(Timeline::StartMs(tick) / 1000.0, 0, 'f', 2);
    if (const auto& range = session_->selection()) {
        text += QStringLiteral("   Selected: %1 to %2 (%3 ticks)")
                    .arg(range->from)
                    .arg(range->to)
                    .arg(range->length());
    }
    position_->setText(text);
}

// Both caches are keyed by frame data address, so they are emptied whenever a new session takes
// over.
void StudioWindow::forgetPictures() {
    pictures_ = {};
    thumbSources_ = {};
}

// Returns a cached image of one frame and converts it again only when the frame's data address
// changed or nothing is cached yet. The returned reference stays valid until this slot is rebuilt
// or the caches are cleared.
const QImage& StudioWindow::pictureOf(int set, int frame) {
    CachedPicture& cached =
        pictures_[static_cast<std::size_t>((set - 1) * kFrameCount + frame - 1)];
    const std::int32_t* colours = session_->frame(set, frame);
    if (cached.colours != colours || cached.image.isNull()) {
        cached.colours = colours;
        cached.pinned = session_->replacedFrame(set, frame);
        cached.image = ImageOfFrame(colours);
    }
    return cached.image;
}

void StudioWindow::showPicture(Sample sample) {
    // A sample's set is clamped into 1 to kSetCount, so an out-of-range set shows the nearest
    // valid one.
    const int set = std::clamp(sample.set, 1, kSetCount);
    picture_->setPicture(pictureOf(set, static_cast<int>(sample.picture)));
}

void StudioWindow::moveTo(int tick) {
    if (!session_) {
        return;
    }
    // The playhead is read back after setting it, so any adjustment the session makes to the tick
    // is what gets shown.
    session_->setPlayhead(tick);
    timeline_->follow();
    showTick(session_->playhead());
}

// Requires an open session.
QString StudioWindow::talkName() const {
    return session_->path().empty() ? QStringLiteral("Untitled")
                                    : QFileInfo(Q(session_->path())).completeBaseName();
}

void StudioWindow::updateTitle() {
    QString name = QStringLiteral("Mumblo Studio");
    if (session_) {
        name = talkName() + (session_->modified() ? QStringLiteral("*") : QString()) +
               QStringLiteral(" \u2014 Mumblo Studio");
    }
    setWindowTitle(name);
}

void StudioWindow::status(const QString& text) {
    // The status message clears after 8000 ms.
    statusBar()->showMessage(text, 8000);
}

void StudioWindow::fail(const QString& text) {
    QMessageBox::warning(this, QStringLiteral("Mumblo Studio"), text);
}

// ------------------------------------------------------------------ playing

bool StudioWindow::startSound(int fromMs, int lengthMs) {
    const QString excerpt = scratch_.filePath(QStringLiteral("excerpt-%1.wav").arg(grain_++ % 2));
    fallbackClock_.start();
    soundStartMs_ = fromMs;
    soundFollowed_ = false;
    if (!clip_ && !clipUnreadable_) {
        Result<SoundClip> clip = SoundClip::load(session_->soundPath());
        clipUnreadable_ = !clip.ok();
        if (clip.ok()) {
            clip_ = std::move(clip.value());
        }
    }
    // On any failure the sound is silenced and false is returned; the caller keeps stepping on the
    // elapsed clock instead.
    if (!clip_ || !scratch_.isValid() ||
        !clip_->writeExcerpt(fromMs, lengthMs, excerpt.toStdString()).ok()) {
        sound_.sndPlaySound(std::string(), SND_ASYNC);
        return false;
    }
    // Sound positions are followed only when playing started and the player can report how far it
    // has played.
    soundFollowed_ = sound_.sndPlaySound(excerpt.toStdString(), SND_ASYNC) &&
                     sound_.playedMilliseconds().has_value();
    // Restarted after the play call so that the fallback clock's zero is as close as possible to
    // the sound's start.
    fallbackClock_.start();
    return soundFollowed_;
}

// Milliseconds since the current excerpt started: the player's own position when it can give one,
// else the elapsed clock.
double StudioWindow::playedMs() const {
    if (soundFollowed_) {
        if (const std::optional<double> played = sound_.playedMilliseconds()) {
            return *played;
        }
    }
    return static_cast<double>(fallbackClock_.elapsed());
}

void StudioWindow::togglePlay() {
    if (!session_ || punch_) {
        return;
    }
    if (playing_) {
        stopPlaying();
        return;
    }
    if (loop_->isChecked() && session_->selection()) {
        play(session_->selection()->from, session_->selection()->to);
    } else {
        // From the playhead, or from tick 1 when the playhead is already at or past the end.
        const int from = session_->playhead() >= session_->length() ? 1 : session_->playhead();
        play(from, session_->length());
    }
}

// An empty range (toTick before fromTick) does nothing. The sound excerpt covers every tick from
// fromTick to toTick in full, and the edit actions stay disabled until stopPlaying().
void StudioWindow::play(int fromTick, int toTick) {
    if (toTick < fromTick) {
        return;
    }
    playing_ = true;
    playFrom_ = fromTick;
    playTo_ = toTick;
    for (QAction* action : editActions_) {
        action->setEnabled(false);
    }
    startSound(Timeline::StartMs(fromTick), (toTick - fromTick + 1) * kTickMs);
    moveTo(fromTick);
    // The steps follow from the event loop, never from here: a loop that starts again comes back
    // through play(), and must not call itself while the position is not yet back at the start.
    stepper_.start(0);
}

void StudioWindow::playStep() {
    const double played = playedMs();
    // The shown tick is counted from playFrom_, so the first sample of the excerpt maps to tick
    // playFrom_.
    const int tick = playFrom_ - 1 + Timeline::SampleShown(played);
    // Past the end, a checked loop with a selection starts the selection again; otherwise the
    // playhead rests on the last tick and playback stops.
    if (tick > playTo_) {
        if (loop_->isChecked() && session_->selection()) {
            play(session_->selection()->from, session_->selection()->to);
            return;
        }
        moveTo(playTo_);
        stopPlaying();
        return;
    }
    if (tick != session_->playhead()) {
        // The picture goes to the screen at once and alone: painted with the timeline and the
        // position line, it would wait for them and come late by a varying amount.
        showPicture(session_->sampleAt(tick));
        picture_->repaint();
        moveTo(tick);
    }
    // With real sound positions the next step waits until the next tick boundary; without them it
    // polls every kStepFallbackMs.
    stepper_.start(soundFollowed_ ? Timeline::MsToNextBoundary(played) : kStepFallbackMs);
}

// The sound is silenced only if playback was running, so a stop outside playback leaves a scrub
// grain that is still sounding alone.
void StudioWindow::stopPlaying() {
    stepper_.stop();
    if (playing_) {
        sound_.sndPlaySound(std::string(), SND_ASYNC);
    }
    playing_ = false;
    for (QAction* action : editActions_) {
        action->setEnabled(true);
    }
}

// Stops any playback, moves to the tick, and plays a short grain starting at the playhead the
// session settled on.
void StudioWindow::scrubTo(int tick) {
    if (!session_ || punch_) {
        return;
    }
    stopPlaying();
    moveTo(tick);
    // A short grain of the sound under the playhead.
    startSound(Timeline::StartMs(session_->playhead()), kGrainMs);
}

// ------------------------------------------------------------------ punch-in

void StudioWindow::punchIn() {
    if (!session_ || playing_ || punch_) {
        return;
    }
    const std::optional<TickRange> range = session_->selectionOrAll();
    if (!range) {
        status(QStringLiteral("The talk has no ticks to record over."));
        return;
    }
    punch_.emplace(session_->track(), *range, session_->setCount());
    for (QAction* action : editActions_) {
        action->setEnabled(false);
    }
    // The excerpt runs from the punch-in's start to the end of the last tick plus one more tick.
    const int lengthMs = Timeline::StartMs(range->to + 1) - punch_->startMs() + kTickMs;
    startSound(punch_->startMs(), lengthMs);
    status(QStringLiteral("Recording ticks %1 to %2: hold Z to open the mouth, 1 to 4 choose the "
                          "set, Escape gives up.")
               .arg(range->from)
               .arg(range->to));
    // Called directly so the first picture and position show at once; later steps come from the
    // stepper.
    punchStep();
}

void StudioWindow::punchStep() {
    const double played = playedMs();
    punch_->advance(played);
    // The shown tick never goes past the range's end. Before the range starts, the existing track
    // is shown; inside it, the picture being held.
    const int tick =
        std::min(punch_->range().to, Timeline::SampleShown(punch_->startMs() + played));
    session_->setPlayhead(tick);
    timeline_->follow();
    showPicture(tick >= punch_->range().from ? punch_->held() : session_->sampleAt(tick));
    if (punch_->finished()) {
        endPunchIn(true);
        return;
    }
    // Punch-in positions are measured from its own start, so the boundary is taken at startMs() +
    // played.
    stepper_.start(soundFollowed_ ? Timeline::MsToNextBoundary(punch_->startMs() + played)
                                  : kStepFallbackMs);
}

void StudioWindow::endPunchIn(bool keep) {
    stepper_.stop();
    sound_.sndPlaySound(std::string(), SND_ASYNC);
    // punch_ is emptied before the track is replaced and refresh() runs, so the window is no
    // longer recording while it redraws.
    std::optional<PunchIn> done = std::move(punch_);
    punch_.reset();
    for (QAction* action : editActions_) {
        action->setEnabled(true);
    }
    // The recorded track is kept only when asked and a punch-in existed; otherwise nothing
    // changes.
    if (keep && done) {
        session_->replaceTrack(done->track());
        status(QStringLiteral("Recorded ticks %1 to %2.")
                   .arg(done->range().from)
                   .arg(done->range().to));
    } else {
        status(QStringLiteral("Recording given up; nothing changed."));
    }
    refresh();
}

bool StudioWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses and releases during a punch-in are handled; everything else, and every key
    // outside punch-in, goes on as usual.
    if (!punch_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)) {
        return QMainWindow::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // The window's own object passes the key on to the focus widget, where it is taken once.
    if (!watched->isWidgetType()) {
        return QMainWindow::eventFilter(watched, event);
    }
    // Auto-repeats of Z and 1 to 4 are swallowed, so holding a key counts as one press and one
    // release.
    if (key->isAutoRepeat()) {
        return key->key() == Qt::Key_Z || (key->key() >= Qt::Key_1 && key->key() <= Qt::Key_4);
    }
    const bool down = event->type() == QEvent::KeyPress;
    if (key->key() == Qt::Key_Z) {
        // Z opens the mouth on press and closes it on release, stamped with the current played
        // time.
        punch_->holdOpen(down, playedMs());
        showPicture(punch_->held());
        return true;
    }
    // A digit chooses its set on press; its release is swallowed too. Other keys, such as Escape,
    // pass on to their shortcuts.
    if (key->key() >= Qt::Key_1 && key->key() <= Qt::Key_4) {
        if (down) {
            punch_->chooseSet(key->key() - Qt::Key_0, playedMs());
            showPicture(punch_->held());
        }
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace mumblo::studio
