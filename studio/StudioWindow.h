#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <memory>
#include <optional>

#include "studio/Drafting.h"
#include "studio/EditSession.h"
#include "studio/LiveView.h"
#include "studio/PunchIn.h"
#include "studio/Waveform.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QDropEvent;
class QDragEnterEvent;
class QSpinBox;
class QToolButton;

namespace mumblo {
class SoundCapture;
class SoundPlayer;
}  // namespace mumblo

namespace mumblo::studio {

class PictureView;
class TimelineView;

// The studio's window: the sets as thumbnails, the picture under the playhead, the waveform with
// the track under it, and the draft's settings at the side. Every edit goes through EditSession,
// so it can be undone; the keys are the window's actions.
class StudioWindow : public QMainWindow {
public:
    // `exportTool`: the path of mumblo-talk.
    StudioWindow(SoundPlayer& sound, QString exportTool);
    ~StudioWindow() override;

    // Opens the talk at `path` without asking about unsaved changes; false (and a message) when it
    // cannot be opened, the talk on view staying.
    bool openTalk(const QString& path);
    // Retimes the track to the cue file at `path` (any format mumblo-talk reads; switch data asks
    // for its frame rate), as one undoable edit; a file that cannot be read or holds no cues is
    // said so in a message box and changes nothing.
    void importCuesFrom(const QString& path);
    // A new talk made in the New talk dialog (its sound path set).
    void takeMadeTalk(std::unique_ptr<Talk> talk, bool recordNext);
    // The microphone that takes and the live view listen to (none: they say so).
    void setCapture(SoundCapture* capture) { capture_ = capture; }
    // The live view opened from the menu, while it is open.
    LiveView* liveView() const { return liveView_; }

    // The talk on view (null before one is opened), and what the window is doing with it.
    const EditSession* session() const { return session_.get(); }
    bool playing() const { return playing_; }
    bool recording() const { return punch_.has_value(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildActions();
    void buildPanels();
    QAction* addKey(const QString& text, const QKeySequence& key, std::function<void()> run);

    // Asks Save / Discard / Cancel when there are unsaved changes: true to go on.
    bool settleChanges();
    bool save();
    bool saveAs();
    bool saveTo(const QString& path);
    void openDialog();
    void newTalk();
    void exportTalk();
    void importCues();
    void exportCues();
    void align();
    void minimumHold();
    void draft();
    void replacePicture(int set, int frame);
    // A take from the microphone as the talk's sound and track (StudioVoice.cpp).
    void recordVoice();
    void openLiveView();
    // The waveform and the sound played follow the session's sound when an edit changed it.
    void followSound();

    void edited(const Result<>& result);
    void refresh();
    // A talk came in its place: nothing converted from the last one counts.
    void forgetPictures();
    void updateTitle();
    // The talk's name as the title shows it ("Untitled" before it is saved).
    QString talkName() const;
    void showTick(int tick);
    void showPicture(Sample sample);
    // The picture of (set, frame) as edited now, converted once per change of its colours.
    const QImage& pictureOf(int set, int frame);
    void moveTo(int tick);
    void status(const QString& text);
    void fail(const QString& text);
    DraftChoice draftChoice() const;

    // Playing and recording.
    void togglePlay();
    void play(int fromTick, int toTick);
    void stopPlaying();
    void playStep();
    double playedMs() const;
    bool startSound(int fromMs, int lengthMs);
    void scrubTo(int tick);
    void punchIn();
    void punchStep();
    void endPunchIn(bool keep);

    SoundPlayer& sound_;
    QString exportTool_;
    std::unique_ptr<EditSession> session_;
    std::unique_ptr<WaveformBuilder> waveBuilder_;
    Waveform emptyWave_;
    QTimer waveTimer_;

    TimelineView* timeline_ = nullptr;
    PictureView* picture_ = nullptr;
    std::array<QToolButton*, kSetCount * kFrameCount> thumbs_{};
    struct CachedPicture {
        const std::int32_t* colours = nullptr;      // what it was converted from
        std::shared_ptr<const FramePixels> pinned;  // keeps `colours` from being reused
        QImage image;
    };
    std::array<CachedPicture, kSetCount * kFrameCount> pictures_{};
    std::array<const std::int32_t*, kSetCount * kFrameCount> thumbSources_{};
    QLabel* position_ = nullptr;
    QDoubleSpinBox* openDb_ = nullptr;
    QSpinBox* minOpenMs_ = nullptr;
    QSpinBox* leadMs_ = nullptr;
    QSpinBox* minRunTicks_ = nullptr;
    QComboBox* setOrder_ = nullptr;
    QSpinBox* minHold_ = nullptr;
    QCheckBox* loop_ = nullptr;
    QComboBox* fit_ = nullptr;
    std::vector<QAction*> editActions_;  // off while playing or recording

    // The sound on the device: what it plays, from where, and the clock when it plays nothing.
    QTemporaryDir scratch_;
    std::optional<SoundClip> clip_;  // read at the first play of the talk's sound
    bool clipUnreadable_ = false;
    QTimer stepper_;
    QElapsedTimer fallbackClock_;
    bool soundFollowed_ = false;
    int soundStartMs_ = 0;
    bool playing_ = false;
    int playFrom_ = 1;
    int playTo_ = 1;
    std::optional<PunchIn> punch_;
    int grain_ = 0;

    SoundCapture* capture_ = nullptr;
    QPointer<LiveView> liveView_;
    std::string soundShown_;  // the sound the waveform and the clip are of
    int takes_ = 0;           // takes kept in the scratch folder
};

}  // namespace mumblo::studio
