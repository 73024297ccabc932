#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Result.h"
#include "draft/LiveMouth.h"
#include "studio/VoiceRecordDialog.h"

namespace mumblo {
class SoundCapture;
}

namespace mumblo::studio {

// The pictures of a talk's captured sets (at least one), converted for showing.
struct TalkPictures {
    SetPictures pictures;
    int sets = 1;
};
TalkPictures PicturesOfTalk(const Talk& talk);

// The live view, for streaming and calls: a window showing only the current picture, at 1x or 2x
// (X), its mouth following the microphone as the live detector has it at the newest sound
// (LiveMouth::openNow), Z holding it open, 1-4 choosing the set while the window has the focus.
// With a key colour chosen (K, or the right-click menu), that colour fills the window around the
// picture and the picture's own background: the region of the colour of its top-left pixel that
// touches its edges.
class LiveView : public QWidget {
public:
    // The capture is started with start(), and stopped when the view goes.
    LiveView(SoundCapture& capture, const TalkPictures& pictures,
             draft::DraftSettings settings = {}, QWidget* parent = nullptr);
    ~LiveView() override;

    // Opens `device` (empty: the default) at the first rate of kCaptureRates it takes, the higher
    // first; the failure is the device's (the window says it too).
    Result<> start(const std::string& device);

    Sample shown() const { return {open_ || held_ ? Picture::Second : Picture::First, set_}; }
    bool doubled() const { return doubled_; }
    void setDoubled(bool doubled);
    const std::optional<QColor>& keyColour() const { return key_; }
    void setKeyColour(std::optional<QColor> colour);
    // Ticks decided since the capture started.
    int ticks() const { return mouth_ ? mouth_->ticksDecided() : 0; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void poll();
    void chooseKeyColour();
    void fitWindow();
    const QImage& current() const;

    SoundCapture& capture_;
    TalkPictures source_;
    SetPictures keyed_;  // the pictures with the key colour in their background
    draft::DraftSettings settings_;
    std::optional<draft::LiveMouth> mouth_;
    std::string device_;
    std::vector<std::int16_t> incoming_;
    std::vector<float> floats_;
    QTimer poller_;
    QString problem_;  // shown over the picture
    std::optional<QColor> key_;
    bool doubled_ = false;
    bool open_ = false;              // the mouth on view (Z aside)
    std::int64_t closedFrames_ = 0;  // sound heard since the detector last said open
    bool held_ = false;
    int set_ = 1;
};

}  // namespace mumblo::studio
