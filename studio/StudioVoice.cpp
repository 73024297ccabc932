// The studio window's microphone: a take recorded into the talk, and the live view.

#include <QFileInfo>
#include <QMessageBox>
#include <QStatusBar>

#include "platform/SoundCapture.h"
#include "studio/LiveView.h"
#include "studio/NewTalkDialog.h"
#include "studio/PictureView.h"
#include "studio/StudioWindow.h"
#include "studio/TimelineView.h"
#include "studio/VoiceRecordDialog.h"
#include "talk/Timeline.h"
#include "voice/VoiceTake.h"

namespace mumblo::studio {

// The take is refused during playback or a punch-in, and without a microphone or a scratch folder.
// The pictures come from the open talk, or else from a new talk made without sound. The recording
// dialog then runs, and an accepted take is written to the scratch folder. Its live or drafted
// track, as chosen in the dialog, then either completes the new talk or replaces the open talk's
// sound and track.
void StudioWindow::recordVoice() {
    if (playing_ || punch_) {
        return;
    }
    if (!capture_) {
        fail(QStringLiteral("This studio was started without a microphone."));
        return;
    }
    if (!scratch_.isValid()) {
        fail(QStringLiteral("The take has nowhere to go: no temporary folder can be made (%1).")
                 .arg(scratch_.errorString()));
        return;
    }
    // The live view lets go of the microphone for the take, now: a view closed later would drain
    // the take's sound, or stop its capture.
    delete liveView_.data();
    // The pictures: the open talk's as edited now, else a new talk's.
    std::unique_ptr<Talk> made;
    TalkPictures pictures;
    if (session_) {
        // The set count is raised to at least 1, and all kSetCount sets are filled from
        // pictureOf() whatever the count is.
        pictures.sets = std::max(1, session_->setCount());
        for (int set = 1; set <= kSetCount; ++set) {
            for (int frame = 1; frame <= kFrameCount; ++frame) {
                pictures.pictures[static_cast<std::size_t>((set - 1) * kFrameCount + frame - 1)] =
                    pictureOf(set, frame);
            }
        }
    } else {
        NewTalkDialog dialog(this, false);
        // `made` stays null if the dialog gives no talk; the assignment is inside the condition so
        // that both cases return.
        if (dialog.exec() != QDialog::Accepted || !(made = dialog.takeTalk())) {
            return;
        }
        pictures = PicturesOfTalk(*made);
    }

    VoiceRecordDialog dialog(*capture_, pictures.pictures, pictures.sets, draftChoice().settings,
                             this);
    if (session_) {
        // The studio's own picture view follows the take only when a talk is open.
        dialog.shown = [this](Sample sample) { showPicture(sample); };
    }
    const int answer = dialog.exec();
    // The take is released whatever the answer, so a cancelled take is dropped here.
    std::unique_ptr<voice::VoiceTake> take = dialog.releaseTake();
    if (answer != QDialog::Accepted || !take) {
        refresh();
        return;
    }
    // `takes_` is incremented before the name is formed, so each take gets a new file: take-1.wav,
    // take-2.wav, and so on.
    const QString wave = scratch_.filePath(QStringLiteral("take-%1.wav").arg(++takes_));
    if (const Result<> written = voice::WriteTakeWave(*take, wave.toStdString()); !written.ok()) {
        fail(QStringLiteral("The take could not be kept in \"%1\": %2.")
                 .arg(wave, QString::fromStdString(written.error())));
        refresh();
        return;
    }
    Track track =
        dialog.trackChoice() == voice::TrackChoice::Live ? take->liveTrack() : take->draftTrack();
    if (made) {
        made->SoundPath = wave.toStdString();
        PutTrack(track, *made);
        takeMadeTalk(std::move(made), false);
    } else {
        session_->clearSelection();
        session_->replaceSound(wave.toStdString(), std::move(track));
        // The playhead goes back to tick 1.
        session_->setPlayhead(1);
        refresh();
    }
    status(QStringLiteral("The take (%1 s) is the talk's sound and track now: Ctrl+S saves it, "
                          "Ctrl+Z takes it back.")
               .arg(Timeline::StartMs(session_->length() + 1) / 1000.0, 0, 'f', 1));
}

// The live view shows the open talk's pictures and follows the microphone in a separate window.
void StudioWindow::openLiveView() {
    if (!session_) {
        status(QStringLiteral("Open a talk first: the live view shows its pictures."));
        return;
    }
    if (!capture_) {
        fail(QStringLiteral("This studio was started without a microphone."));
        return;
    }
    // Any live view still open is deleted first, so that only one uses the capture.
    delete liveView_.data();
    TalkPictures pictures;
    pictures.sets = std::max(1, session_->setCount());
    for (int set = 1; set <= kSetCount; ++set) {
        for (int frame = 1; frame <= kFrameCount; ++frame) {
            pictures.pictures[static_cast<std::size_t>((set - 1) * kFrameCount + frame - 1)] =
                pictureOf(set, frame);
        }
    }
    auto* view = new LiveView(*capture_, pictures, draftChoice().settings, this);
    view->setWindowFlag(Qt::Window);
    // Closing the window deletes the view, which stops its capture.
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowTitle(QStringLiteral("%1 \u2014 live").arg(talkName()));
    liveView_ = view;
    view->show();
    view->activateWindow();
    // A failure shows in the view itself.
    static_cast<void>(view->start(std::string()));
}

void StudioWindow::followSound() {
    // Any clip state that belonged to the previous sound is cleared before the new sound's
    // waveform is opened.
    soundShown_ = session_->soundPath();
    clip_.reset();
    clipUnreadable_ = false;
    waveBuilder_.reset();
    if (Result<std::unique_ptr<WaveformBuilder>> wave = WaveformBuilder::open(soundShown_);
        wave.ok()) {
        waveBuilder_ = std::move(wave.value());
        waveTimer_.start();
    } else {
        status(QStringLiteral("The talk's sound cannot be read: %1")
                   .arg(QString::fromStdString(wave.error())));
    }
    // If the sound cannot be read, the timeline shows `emptyWave_` instead of a waveform.
    timeline_->show(session_.get(), waveBuilder_ ? &waveBuilder_->waveform() : &emptyWave_);
}

}  // namespace mumblo::studio
