/*
 * Records a voice take from the microphone, showing the picture the take picks as it grows and a
 * level meter beside it. The dialog moves through the stages Ready, Countdown, Recording and Done,
 * and setStage enables the controls for each. A precise 2 ms timer drains capture_ into incoming_:
 * before recording the samples only feed the meter, and while recording they go into a
 * voice::VoiceTake, whose tick count and shown sample drive the picture and the clock. An
 * application-wide event filter sends Z and the digit keys to the take only while recording.
 * done() stops the timers and the capture; it refuses Accept without a take of at least one tick,
 * and reject asks before throwing a take away.
 */
#include "studio/VoiceRecordDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/SoundCapture.h"
#include "studio/PictureView.h"

namespace mumblo::studio {

namespace {

constexpr int kPollMs = 2;          // how often the capture is drained while the dialog is open
constexpr int kMeterWindowMs = 50;  // the stretch whose level the meter shows before the take
constexpr double kMeterFloorDb = -60.0;
constexpr double kMeterHotDb = -3.0;
// The longest take in milliseconds, shown as the clock's limit while recording.
constexpr int kTakeMs = kMaxTicks * kTickMs;

// The level of the last kMeterWindowMs of `samples`, dBFS, floor -90.
double LevelOf(const std::vector<std::int16_t>& samples, int rate) {
    // The window covers kMeterWindowMs at `rate` (at least one sample) but never more than there
    // are: at 48000 Hz it is 2400 samples, and a batch of 1000 uses all 1000.
    const std::size_t window = std::min(
        samples.size(), static_cast<std::size_t>(std::max(1, rate * kMeterWindowMs / 1000)));
    // Only an empty batch makes the window 0.
    if (window == 0) {
        return -90.0;
    }
    double sum = 0.0;
    for (std::size_t i = samples.size() - window; i < samples.size(); ++i) {
        // Dividing by 32768 makes full scale about 1, which is 0 dBFS.
        const double value = samples[i] / 32768.0;
        sum += value * value;
    }
    const double rms = std::sqrt(sum / static_cast<double>(window));
    // An RMS of 0.5 gives about −6 dB; silence and anything under −90 give −90.
    return rms > 0.0 ? std::max(-90.0, 20.0 * std::log10(rms)) : -90.0;
}

QString Clock(double ms) {
    // Truncated to tenths, then minutes:seconds.tenths: 75340 ms is 753 tenths, shown as 1:15.3.
    const int tenths = static_cast<int>(ms / 100.0);
    return QStringLiteral("%1:%2.%3")
        .arg(tenths / 600)
        .arg((tenths / 10) % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths % 10);
}

}  // namespace

// ------------------------------------------------------------------ the meter

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent) {
    setMinimumSize(240, 18);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LevelMeter::setLevel(double db) {
    // The level last shown sinks at kMeterFallDbPerSecond since the previous call, and a quieter
    // reading cannot pull the meter below that, so peaks decay gradually; after clear() there is
    // nothing to fall from.
    const double fallen =
        since_.isValid()
            ? db_ - kMeterFallDbPerSecond * static_cast<double>(since_.elapsed()) / 1000.0
            : -90.0;
    // Restarted on every call, so each fall is measured from the last update.
    since_.start();
    const double shown = std::max({db, fallen, -90.0});
    if (shown != db_) {
        db_ = shown;
        update();
    }
}

void LevelMeter::clear() {
    db_ = -90.0;
    // Invalid, so the next setLevel shows its level without a fall from an old one.
    since_.invalidate();
    update();
}

void LevelMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(40, 40, 40));
    // −60 dB maps to an empty bar and 0 dB to a full one, so −30 dB fills half; levels between −90
    // and −60 draw no bar but still print a number.
    const double fraction = std::clamp((db_ - kMeterFloorDb) / -kMeterFloorDb, 0.0, 1.0);
    // With −3 dB as the hot point the first 95% of the width is green, and any bar beyond it is
    // red.
    const double hot = (kMeterHotDb - kMeterFloorDb) / -kMeterFloorDb;
    const int full = static_cast<int>(fraction * width());
    const int green = std::min(full, static_cast<int>(hot * width()));
    painter.fillRect(0, 0, green, height(), QColor(60, 200, 80));
    if (full > green) {
        painter.fillRect(green, 0, full - green, height(), QColor(230, 60, 50));
    }
    painter.setPen(Qt::white);
    painter.drawText(
        rect().adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignRight,
        db_ <= -90.0 ? QStringLiteral("silence") : QStringLiteral("%1 dB").arg(db_, 0, 'f', 0));
}

// ------------------------------------------------------------------ the dialog

VoiceRecordDialog::VoiceRecordDialog(SoundCapture& capture, const SetPictures& pictures, int sets,
                                     draft::DraftSettings settings, QWidget* parent)
    : QDialog(parent),
      capture_(capture),
      pictures_(pictures),
      sets_(std::clamp(sets, 1, kSetCount)),
      settings_(settings) {
    setWindowTitle(QStringLiteral("Record from the microphone"));
    auto* layout = new QHBoxLayout(this);
    picture_ = new PictureView(this);
    layout->addWidget(picture_, 0, Qt::AlignTop);

    auto* side = new QVBoxLayout;
    auto* form = new QFormLayout;
    device_ = new QComboBox(this);
    device_->addItem(QStringLiteral("The default microphone"), QString());
    for (const std::string& name : capture_.devices()) {
        device_->addItem(QString::fromStdString(name), QString::fromStdString(name));
    }
    rate_ = new QComboBox(this);
    for (const int rate : kCaptureRates) {
        // Items show the rate in kHz with one decimal (44100 shows as "44.1 kHz") and keep the
        // value in Hz as their data.
        rate_->addItem(QStringLiteral("%1 kHz").arg(rate / 1000.0, 0, 'f', 1), rate);
    }
    meter_ = new LevelMeter(this);
    form->addRow(QStringLiteral("Microphone"), device_);
    form->addRow(QStringLiteral("Rate"), rate_);
    form->addRow(QStringLiteral("Level"), meter_);
    side->addLayout(form);

    state_ = new QLabel(this);
    state_->setWordWrap(true);
    state_->setMinimumHeight(90);
    state_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    side->addWidget(state_);

    auto* choice = new QGroupBox(QStringLiteral("The track of the take"), this);
    auto* choices = new QVBoxLayout(choice);
    drafted_ =
        new QRadioButton(QStringLiteral("Drafted again on the whole take (the best)"), choice);
    live_ = new QRadioButton(QStringLiteral("As the mouth moved while recording"), choice);
    drafted_->setChecked(true);
    choices->addWidget(drafted_);
    choices->addWidget(live_);
    side->addWidget(choice);
    side->addStretch(1);

    auto* buttons = new QHBoxLayout;
    record_ = new QPushButton(QStringLiteral("&Record"), this);
    stop_ = new QPushButton(QStringLiteral("&Stop"), this);
    use_ = new QPushButton(QStringLiteral("&Use the take"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    for (QPushButton* button : {record_, stop_, use_, cancel}) {
        // No button takes Enter just by having focus; only Use the take is made the default, once
        // the stage is Done.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    side->addLayout(buttons);
    layout->addLayout(side, 1);

    connect(record_, &QPushButton::clicked, this, [this] { record(); });
    connect(stop_, &QPushButton::clicked, this, [this] { stopTake(); });
    connect(use_, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    // Activated, not changed: choosing the same microphone again opens it again.
    connect(device_, &QComboBox::activated, this, [this] { startDevice(); });
    connect(rate_, &QComboBox::activated, this, [this] { startDevice(); });

    // A 2 ms interval needs a precise timer, or Qt may coarsen it.
    poller_.setTimerType(Qt::PreciseTimer);
    poller_.setInterval(kPollMs);
    connect(&poller_, &QTimer::timeout, this, [this] { poll(); });
    counter_.setInterval(1000);
    connect(&counter_, &QTimer::timeout, this, [this] { countDown(); });

    // Installed on the whole application, so the recording keys reach the take whichever widget
    // has focus; the destructor removes it.
    qApp->installEventFilter(this);
    showSample(Sample{});
    setStage(Stage::Ready);
    // The device is started before the poller, so the first poll already has a capture to drain.
    startDevice();
    poller_.start();
}

VoiceRecordDialog::~VoiceRecordDialog() {
    qApp->removeEventFilter(this);
    capture_.stop();
}

voice::TrackChoice VoiceRecordDialog::trackChoice() const {
    return live_->isChecked() ? voice::TrackChoice::Live : voice::TrackChoice::Draft;
}

void VoiceRecordDialog::setStage(Stage stage) {
    stage_ = stage;
    const bool ready = stage == Stage::Ready;
    device_->setEnabled(ready);
    rate_->setEnabled(ready);
    // Record also needs a device that started.
    record_->setEnabled(ready && started_);
    stop_->setEnabled(stage == Stage::Recording);
    // The same condition done() checks for Accept.
    use_->setEnabled(stage == Stage::Done && take_ && take_->ticks() > 0);
    drafted_->setEnabled(stage == Stage::Done);
    live_->setEnabled(stage == Stage::Done);
    if (stage == Stage::Recording) {
        stop_->setFocus();
    } else if (stage == Stage::Done && use_->isEnabled()) {
        use_->setDefault(true);
        use_->setFocus();
    } else if (ready && started_) {
        record_->setFocus();
    }
}

void VoiceRecordDialog::startDevice() {
    const std::string device = device_->currentData().toString().toStdString();
    const int rate = rate_->currentData().toInt();
    // Each start clears the loss flag and the buffer left from the last device.
    lost_ = false;
    const Result<> started = capture_.start(device, rate);
    started_ = started.ok();
    incoming_.clear();
    if (started_) {
        state_->setText(QStringLiteral("Speak to see the level. Record counts down %1 seconds, "
                                       "then records at most one minute.\n\nWhile recording: hold "
                                       "Z to open the mouth%2.")
                            .arg(voice::kCountdownSeconds)
                            .arg(sets_ > 1 ? QStringLiteral(", 1 to %1 choose the set").arg(sets_)
                                           : QString()));
    } else {
        meter_->clear();
        state_->setText(QStringLiteral("The microphone cannot be opened: %1.\nChoose another one.")
                            .arg(QString::fromStdString(started.error())));
    }
    // Back to Ready even after a failed start, with Record disabled until a device starts.
    setStage(Stage::Ready);
}

void VoiceRecordDialog::record() {
    if (stage_ != Stage::Ready || !started_) {
        return;
    }
    countdown_ = voice::kCountdownSeconds;
    setStage(Stage::Countdown);
    state_->setText(QStringLiteral("<span style='font-size:28pt'>%1</span>").arg(countdown_));
    counter_.start();
}

void VoiceRecordDialog::countDown() {
    // With a countdown of 3 the label shows 3, 2 and 1 a second apart, and the take begins at the
    // third timeout.
    --countdown_;
    if (countdown_ > 0) {
        state_->setText(QStringLiteral("<span style='font-size:28pt'>%1</span>").arg(countdown_));
        return;
    }
    counter_.stop();
    beginTake();
}

void VoiceRecordDialog::beginTake() {
    // What came before the countdown's end is not the take's.
    incoming_.clear();
    // Drains and throws away what was buffered during the countdown.
    capture_.take(incoming_);
    incoming_.clear();
    // Uses the capture's reported rate when it gives a positive one, else the rate chosen in the
    // list.
    const int rate = capture_.rate() > 0 ? capture_.rate() : rate_->currentData().toInt();
    take_ = std::make_unique<voice::VoiceTake>(rate, sets_, settings_);
    // Reset, so the take's first tick updates the picture and the clock.
    ticksShown_ = 0;
    showSample(take_->shown());
    setStage(Stage::Recording);
    state_->setText(QStringLiteral("Recording\u2026 0:00.0 of 1:00"));
}

void VoiceRecordDialog::stopTake() {
    if (stage_ != Stage::Recording) {
        return;
    }
    // Stopped before the last drain, so the take ends with the last samples the device delivered.
    capture_.stop();
    // What the device delivered up to now belongs to the take.
    incoming_.clear();
    capture_.take(incoming_);
    take_->push(incoming_);
    incoming_.clear();
    showSample(take_->shown());
    // Length from the sample count over the rate: 96000 samples at 48000 Hz are 2000 ms.
    const double ms = 1000.0 * static_cast<double>(take_->sound().size()) / take_->rate();
    QString text = QStringLiteral("Recorded %1 (%2 ticks).").arg(Clock(ms)).arg(take_->ticks());
    if (lost_) {
        text = QStringLiteral("The microphone stopped delivering. ") + text +
               QStringLiteral(" Everything it delivered is kept.");
    } else if (take_->full()) {
        text += QStringLiteral(" The take is a minute long: that is the most a talk holds.");
    }
    // A take of no ticks leaves Use the take disabled.
    if (take_->ticks() == 0) {
        text += QStringLiteral(" That is too short for a talk: Cancel, and record again.");
    }
    state_->setText(text);
    setStage(Stage::Done);
    if (lost_) {
        // Told once the dialog shows the take, outside the poll that found it.
        QTimer::singleShot(0, this,
                           [this, text] { QMessageBox::warning(this, windowTitle(), text); });
    }
}

void VoiceRecordDialog::poll() {
    // Nothing to drain without a started device, or once the take is done and the capture stopped.
    if (!started_ || stage_ == Stage::Done) {
        return;
    }
    incoming_.clear();
    capture_.take(incoming_);
    const bool lost = capture_.lost();
    // In Ready and Countdown the samples only feed the meter; a lost device cancels any countdown
    // and returns to Ready with Record disabled.
    if (stage_ != Stage::Recording) {
        if (!incoming_.empty()) {
            meter_->setLevel(LevelOf(incoming_, capture_.rate()));
        }
        if (lost) {
            started_ = false;
            counter_.stop();
            meter_->clear();
            state_->setText(QStringLiteral(
                "The microphone stopped delivering. Choose another one, or choose it again."));
            setStage(Stage::Ready);
        }
        return;
    }
    if (!incoming_.empty()) {
        take_->push(incoming_);
        meter_->setLevel(take_->levelDb());
        // The picture and the clock change only when the tick count does, not on every 2 ms poll.
        if (take_->ticks() != ticksShown_) {
            ticksShown_ = take_->ticks();
            showSample(take_->shown());
            const double ms = 1000.0 * static_cast<double>(take_->sound().size()) / take_->rate();
            state_->setText(
                QStringLiteral("Recording\u2026 %1 of %2").arg(Clock(ms), Clock(kTakeMs)));
        }
    }
    // A loss is handled before a full take, so the message about the lost device wins.
    if (lost) {
        lost_ = true;
        stopTake();
    } else if (take_->full()) {
        stopTake();
    }
}

void VoiceRecordDialog::showSample(Sample sample) {
    // Pictures are stored set by set, kFrameCount to a set, with picture values counted from 1, so
    // set 2 with picture value 2 is entry kFrameCount + 1.
    const int set = std::clamp(sample.set, 1, sets_);
    picture_->setPicture(pictures_[static_cast<std::size_t>((set - 1) * kFrameCount +
                                                            static_cast<int>(sample.picture) - 1)]);
    // Lets the owner follow each picture the dialog shows.
    if (shown) {
        shown(sample);
    }
}

bool VoiceRecordDialog::eventFilter(QObject* watched, QEvent* event) {
    // Only key events to widgets during Recording are the take's; everything else goes on as
    // usual.
    if (stage_ != Stage::Recording ||
        (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) ||
        !watched->isWidgetType()) {
        return QDialog::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // Z and 1 to 4 only; other digits pass through.
    const bool ours =
        key->key() == Qt::Key_Z || (key->key() >= Qt::Key_1 && key->key() <= Qt::Key_4);
    if (!ours) {
        return QDialog::eventFilter(watched, event);
    }
    // Auto-repeats are swallowed, so holding Z gives one press and one release.
    if (key->isAutoRepeat()) {
        return true;
    }
    const bool down = event->type() == QEvent::KeyPress;
    if (key->key() == Qt::Key_Z) {
        take_->forceOpen(down);
    } else if (down) {
        // The key code minus Key_0 is the set number: Key_3 chooses set 3.
        take_->chooseSet(key->key() - Qt::Key_0);
    }
    // Returning true keeps these keys from the focused widget.
    return true;
}

void VoiceRecordDialog::done(int result) {
    // An Accept without ticks leaves the dialog open.
    if (result == QDialog::Accepted && (!take_ || take_->ticks() == 0)) {
        return;
    }
    // Everything stops before closing, so no poll or countdown step runs after it.
    poller_.stop();
    counter_.stop();
    capture_.stop();
    QDialog::done(result);
}

void VoiceRecordDialog::reject() {
    // The question comes only with recorded sound in Recording or Done; a cancel in Ready or
    // during the countdown closes at once.
    const bool recorded =
        take_ && !take_->sound().empty() && (stage_ == Stage::Recording || stage_ == Stage::Done);
    if (recorded &&
        QMessageBox::question(this, windowTitle(), QStringLiteral("Throw the take away?"),
                              QMessageBox::Discard | QMessageBox::Cancel,
                              QMessageBox::Cancel) != QMessageBox::Discard) {
        return;
    }
    // Discarded, so trackChoice's caller finds no take once the dialog is rejected.
    take_.reset();
    done(QDialog::Rejected);
}

}  // namespace mumblo::studio
