/*
 * A dialog for gathering the pictures, and optionally a sound, of a new talk, and building the
 * talk from them once it is accepted. The constructor lays out a grid with one picture button and
 * one fit box for each frame of each set, then a sound row and a track choice, which are hidden
 * when `withSound_` is false. Each pick is loaded and kept in `pictures_`, and `soundPath_` holds
 * the chosen sound. When OK is pressed, done() runs make(), which checks the sets, fits each
 * picture into the talk's picture store and, with a sound, drafts the track. Only if make()
 * succeeds does the dialog close, leaving the talk in `talk_` for takeTalk().
 */
#include "studio/NewTalkDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>

#include "pictures/CaptureFrame.h"
#include "platform/Colour.h"
#include "platform/PictureLoader.h"
#include "platform/WaveStream.h"
#include "studio/Drafting.h"
#include "studio/PictureFit.h"

namespace mumblo::studio {

namespace {
// The side of a button's thumbnail; the button is 12 pixels larger so there is room around the
// icon.
constexpr int kThumbSide = 64;
// These are the indices of the entries in `track_`, in the order they are added below.
enum TrackChoice { kDrafted = 0, kClosed = 1, kRecorded = 2 };
}  // namespace

NewTalkDialog::NewTalkDialog(QWidget* parent, bool withSound)
    : QDialog(parent), withSound_(withSound) {
    setWindowTitle(withSound ? QStringLiteral("New talk")
                             : QStringLiteral("The pictures of the talk to record"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Mouth closed"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Mouth open"), this), 0, 3);
    // Picture i belongs to set i / kFrameCount + 1, and its button sits at column (i %
    // kFrameCount) * 2 + 1 with its fit box beside it. With two frames per set, i = 3 gives set 2
    // and column 3, under "Mouth open", with the fit box in column 4.
    for (int i = 0; i < kPictures; ++i) {
        const int set = i / kFrameCount + 1;
        const int column = (i % kFrameCount) * 2 + 1;
        if (i % kFrameCount == 0) {
            grid->addWidget(new QLabel(QStringLiteral("Set %1").arg(set), this), set, 0);
        }
        auto* button = new QToolButton(this);
        button->setText(QStringLiteral("Choose\u2026"));
        button->setIconSize(QSize(kThumbSide, kThumbSide));
        button->setFixedSize(kThumbSide + 12, kThumbSide + 12);
        // `i` is captured by value, so each button fills its own slot of `pictures_`.
        connect(button, &QToolButton::clicked, this, [this, i] { choosePicture(i); });
        auto* fit = new QComboBox(this);
        // The entries are in the order of the Fit enumerators, because make() casts the chosen
        // index straight to Fit.
        fit->addItems({QStringLiteral("contain"), QStringLiteral("cover"), QStringLiteral("crop")});
        grid->addWidget(button, set, column);
        grid->addWidget(fit, set, column + 1);
        buttons_[static_cast<std::size_t>(i)] = button;
        fits_[static_cast<std::size_t>(i)] = fit;
    }
    layout->addLayout(grid);

    auto* soundRow = new QHBoxLayout;
    auto* trackRow = new QHBoxLayout;
    layout->addLayout(soundRow);
    layout->addLayout(trackRow);
    auto* soundButton = new QToolButton(this);
    soundButton->setText(QStringLiteral("Sound\u2026"));
    connect(soundButton, &QToolButton::clicked, this, [this] { chooseSound(); });
    sound_ = new QLabel(QStringLiteral("No sound chosen"), this);
    sound_->setWordWrap(true);
    soundRow->addWidget(soundButton);
    soundRow->addWidget(sound_, 1);

    track_ = new QComboBox(this);
    track_->addItems({QStringLiteral("drafted from the sound"), QStringLiteral("closed"),
                      QStringLiteral("recorded next")});
    auto* trackLabel = new QLabel(QStringLiteral("Track:"), this);
    trackRow->addWidget(trackLabel);
    trackRow->addWidget(track_, 1);
    // For a take, the take brings the sound and the track.
    for (QWidget* widget :
         std::initializer_list<QWidget*>{soundButton, sound_, trackLabel, track_}) {
        widget->setVisible(withSound_);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// When the dialog is made without sound, the hidden combo stays at index 0, so this gives false.
bool NewTalkDialog::recordNext() const {
    return track_->currentIndex() == kRecorded;
}

void NewTalkDialog::choosePicture(int index) {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Choose a picture"), QString(),
        QStringLiteral(
            "Pictures (*.png *.jpg *.jpeg *.bmp *.gif *.webp *.tif *.tiff);;All files (*)"));
    // Cancelling the file dialog leaves the slot as it was.
    if (path.isEmpty()) {
        return;
    }
    Result<QImage> picture = LoadPicture(path.toStdString(), ToQRgb(kCaptureBackground));
    // If the load fails, the slot and its thumbnail keep any picture chosen before.
    if (!picture.ok()) {
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(picture.error()));
        return;
    }
    pictures_[static_cast<std::size_t>(index)] = picture.value();
    QToolButton* button = buttons_[static_cast<std::size_t>(index)];
    button->setIcon(QPixmap::fromImage(picture.value().scaled(
        kThumbSide, kThumbSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // The text is cleared so the button shows the thumbnail alone.
    button->setText(QString());
}

void NewTalkDialog::chooseSound() {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Choose a sound"), QString(),
                                     QStringLiteral("Wave sounds (*.wav);;All files (*)"));
    if (path.isEmpty()) {
        return;
    }
    // The sound is opened here only to check that it can be read in this format and to learn its
    // length. The stream is closed when the function returns, and only the path is kept.
    const Result<std::unique_ptr<WaveStream>> stream =
        WaveStream::open(path.toStdString(), AudioFormat{48000, 2, SampleType::Int16});
    if (!stream.ok()) {
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("The sound \"%1\" cannot be used: %2.")
                                 .arg(path, QString::fromStdString(stream.error())));
        return;
    }
    soundPath_ = path;
    const double seconds = stream.value()->seconds();
    QString text = QStringLiteral("%1 (%2 s)").arg(path).arg(seconds, 0, 'f', 1);
    // This compares the sound's length in ms with kMaxTicks ticks of kTickMs ms each. Longer
    // sounds are still accepted, with a note.
    if (seconds * 1000 > kMaxTicks * kTickMs) {
        text += QStringLiteral(": longer than one minute; the talk keeps its first minute.");
    }
    sound_->setText(text);
}

// An accepted dialog closes only when make() succeeds; otherwise the warning has been shown and
// the dialog stays open. Cancel always closes it.
void NewTalkDialog::done(int result) {
    if (result == QDialog::Accepted && !make()) {
        return;
    }
    QDialog::done(result);
}

bool NewTalkDialog::make() {
    // Sets are taken in order, each whole: a set with one picture, or one after a gap, is refused.
    int sets = 0;
    // `sets` ends as the last complete set. A set whose two pictures are not both there or both
    // missing is refused, and so is a filled set that does not follow the previous one. For
    // example, with sets 1 and 3 filled: at set 2 both are missing and `sets` stays 1; at set 3,
    // `sets` is not 2, so set 3 is refused.
    for (int set = 1; set <= kSetCount; ++set) {
        const bool first = !pictures_[static_cast<std::size_t>((set - 1) * 2)].isNull();
        const bool second = !pictures_[static_cast<std::size_t>((set - 1) * 2 + 1)].isNull();
        if (first != second || (first && sets != set - 1)) {
            QMessageBox::warning(this, windowTitle(),
                                 QStringLiteral("Set %1 needs both its pictures, and the sets "
                                                "before it theirs.")
                                     .arg(set));
            return false;
        }
        if (first) {
            sets = set;
        }
    }
    if (sets == 0) {
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("Choose the two pictures of set 1."));
        return false;
    }
    if (soundPath_.isEmpty() && withSound_) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Choose a sound."));
        return false;
    }
    auto talk = std::make_unique<Talk>();
    // Picture i goes to set i / 2 + 1 and frame i % 2 + 1, so i = 3 fills frame 2 of set 2. The
    // copy takes all of the frame's colours that FitPicture returned.
    for (int i = 0; i < sets * kFrameCount; ++i) {
        const FramePixels pixels =
            FitPicture(pictures_[static_cast<std::size_t>(i)],
                       static_cast<Fit>(fits_[static_cast<std::size_t>(i)]->currentIndex()));
        std::memcpy(talk->PictureStore.frameData(i / 2 + 1, i % 2 + 1), pixels.data(),
                    pixels.size() * sizeof(std::int32_t));
    }
    talk->SetCount = static_cast<std::int16_t>(sets);
    // A talk meant for a take gets no sound path and keeps the track it was constructed with.
    if (!withSound_) {
        talk_ = std::move(talk);
        return true;
    }
    talk->SoundPath = soundPath_.toStdString();

    // Drafting blocks the window, so a wait cursor is shown. It is restored before the result is
    // checked, so the failure path restores it too.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Result<DraftedSound> drafted = DraftSound(talk->SoundPath, DraftChoice{}, sets);
    QApplication::restoreOverrideCursor();
    if (!drafted.ok()) {
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(drafted.error()));
        return false;
    }
    Track track = std::move(drafted.value().track);
    // For "closed" and "recorded next", the drafted track keeps its length, but every sample is
    // reset to Sample{}.
    if (track_->currentIndex() != kDrafted) {
        for (Sample& sample : track) {
            sample = Sample{};
        }
    }
    PutTrack(track, *talk);
    talk_ = std::move(talk);
    return true;
}

}  // namespace mumblo::studio
