#pragma once

#include <QDialog>
#include <QImage>
#include <array>
#include <memory>

#include "core/Talk.h"

class QComboBox;
class QLabel;
class QToolButton;

namespace mumblo::studio {

// A new talk made from pictures and a sound: up to four sets of two pictures of any format and
// size Qt reads, each with its fit; a wave sound; the track drafted from it, closed throughout, or
// recorded next. Nothing is written: the studio gets the talk, unsaved. For a take from the
// microphone it asks for the pictures alone (`withSound` false): the talk comes without a sound
// and with an empty track.
class NewTalkDialog : public QDialog {
public:
    explicit NewTalkDialog(QWidget* parent = nullptr, bool withSound = true);

    // The talk made on acceptance; null before.
    std::unique_ptr<Talk> takeTalk() { return std::move(talk_); }
    // The track is to be recorded over the whole talk next.
    bool recordNext() const;

    void done(int result) override;

private:
    static constexpr int kPictures = kSetCount * kFrameCount;
    void choosePicture(int index);
    void chooseSound();
    bool make();

    std::array<QImage, kPictures> pictures_;
    std::array<QToolButton*, kPictures> buttons_{};
    std::array<QComboBox*, kPictures> fits_{};
    QString soundPath_;
    QLabel* sound_ = nullptr;
    QComboBox* track_ = nullptr;
    std::unique_ptr<Talk> talk_;
    bool withSound_ = true;
};

}  // namespace mumblo::studio
