#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/Talk.h"
#include "draft/MouthDraft.h"
#include "talk/Track.h"
#include "voice/VoiceTake.h"

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace mumblo {
class SoundCapture;
}

namespace mumblo::studio {

class PictureView;

// The pictures of a talk's sets, set by set, the closed mouth before the open one.
using SetPictures = std::array<QImage, kSetCount * kFrameCount>;

// A bar from -60 dBFS to 0 dBFS, red over the last 3 dB, with the level written on it. It rises
// at once and falls at kMeterFallDbPerSecond, so that the gaps between syllables do not blank it.
class LevelMeter : public QWidget {
public:
    static constexpr double kMeterFallDbPerSecond = 40.0;

    explicit LevelMeter(QWidget* parent = nullptr);
    void setLevel(double db);
    // Down to silence at once (no sound comes any more).
    void clear();
    double level() const { return db_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double db_ = -90.0;
    QElapsedTimer since_;  // since db_ was set
};

// Recording a take from a microphone: the device and the rate are chosen while the level meter
// shows what it hears; Record counts down voice::kCountdownSeconds, then the take runs, the picture
// following the voice tick by tick (Z held forces the mouth open, 1-4 choose the set), until Stop,
// the minute's end, or the device giving out (what it delivered is kept). Then the track is chosen:
// the draft made again on the whole take, or the mouth as it was performed. Escape gives up,
// asking first once something was recorded.
class VoiceRecordDialog : public QDialog {
public:
    enum class Stage { Ready, Countdown, Recording, Done };

    // `pictures` of `sets` sets (1 to 4). The capture is started on the default device at once, and
    // stopped when the dialog closes.
    VoiceRecordDialog(SoundCapture& capture, const SetPictures& pictures, int sets,
                      draft::DraftSettings settings, QWidget* parent = nullptr);
    ~VoiceRecordDialog() override;

    Stage stage() const { return stage_; }
    // The take while it runs and after it (null before).
    const voice::VoiceTake* take() const { return take_.get(); }
    std::unique_ptr<voice::VoiceTake> releaseTake() { return std::move(take_); }
    voice::TrackChoice trackChoice() const;
    // The seconds of the countdown left (0 outside it).
    int countdown() const { return countdown_; }
    // The take ended because the device gave out.
    bool deviceLost() const { return lost_; }

    // Told the picture that shows each time it changes during the take.
    std::function<void(Sample)> shown;

    void done(int result) override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startDevice();
    void record();
    void countDown();
    void beginTake();
    void stopTake();
    void poll();
    void showSample(Sample sample);
    void setStage(Stage stage);

    SoundCapture& capture_;
    SetPictures pictures_;
    int sets_;
    draft::DraftSettings settings_;
    Stage stage_ = Stage::Ready;
    std::unique_ptr<voice::VoiceTake> take_;
    std::vector<std::int16_t> incoming_;
    int ticksShown_ = 0;
    int countdown_ = 0;
    bool started_ = false;  // the device is open
    bool lost_ = false;
    QTimer poller_;
    QTimer counter_;

    QComboBox* device_ = nullptr;
    QComboBox* rate_ = nullptr;
    LevelMeter* meter_ = nullptr;
    PictureView* picture_ = nullptr;
    QLabel* state_ = nullptr;
    QPushButton* record_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* use_ = nullptr;
    QRadioButton* drafted_ = nullptr;
    QRadioButton* live_ = nullptr;
};

}  // namespace mumblo::studio
