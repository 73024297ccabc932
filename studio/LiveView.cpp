/*
 * Shows a talk's pictures live, with the mouth driven by the microphone. A precise timer drains
 * the capture every kPollMs and turns the 16-bit samples into floats for a MouthDrafter. It
 * repaints at once when the shown open or closed state changes. Keys and a context menu choose the
 * set, the held flag, doubled size, the key colour and the microphone. Keyed pictures are rebuilt
 * from the source pictures whenever the key colour changes. start must succeed before polling
 * runs, and closing or destroying the view stops both the timer and the capture.
 */
#include "studio/LiveView.h"

#include <QColorDialog>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <iterator>

#include "platform/SoundCapture.h"
#include "studio/PictureView.h"

namespace mumblo::studio {

namespace {

// How often the capture is drained: well under the device's own buffer, so that a tick decided
// reaches the screen at the next paint.
constexpr int kPollMs = 2;
// How long the sound must say closed before an open mouth closes.
constexpr int kCloseAfterMs = 20;
// The margin's colour when no key colour is chosen.
const QColor kMarginColour(24, 24, 24);

// `picture` with its background in `key`: the pixels of the top-left pixel's colour that are
// joined to the picture's edges through pixels of that colour.
QImage Keyed(const QImage& picture, QColor key) {
    QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    if (width == 0 || height == 0) {
        return image;
    }
    const QRgb background = image.pixel(0, 0);
    const QRgb fill = key.rgb();
    // When the key equals the background, the image is returned as it is. Filling would leave
    // pixels still matching the background, so the fill would never end.
    if (fill == background) {
        return image;
    }
    // The stack holds positions as y * width + x. Each pixel is filled as it is pushed, so it is
    // never pushed twice. For example, at 1203 with width 400 gives x 3, y 3.
    std::vector<int> stack;
    const auto visit = [&](int x, int y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (line[x] == background) {
            line[x] = fill;
            stack.push_back(y * width + x);
        }
    };
    for (int x = 0; x < width; ++x) {
        visit(x, 0);
        visit(x, height - 1);
    }
    for (int y = 0; y < height; ++y) {
        visit(0, y);
        visit(width - 1, y);
    }
    while (!stack.empty()) {
        const int at = stack.back();
        stack.pop_back();
        const int x = at % width;
        const int y = at / width;
        if (x > 0)
            visit(x - 1, y);
        if (x + 1 < width)
            visit(x + 1, y);
        if (y > 0)
            visit(x, y - 1);
        if (y + 1 < height)
            visit(x, y + 1);
    }
    return image;
}

}  // namespace

TalkPictures PicturesOfTalk(const Talk& talk) {
    TalkPictures result;
    // The set count is clamped to 1..kSetCount, so 0 gives 1. Pictures of all sets are converted,
    // even those beyond the count.
    result.sets = std::clamp<int>(talk.SetCount.toInt(), 1, kSetCount);
    for (int set = 1; set <= kSetCount; ++set) {
        for (int frame = 1; frame <= kFrameCount; ++frame) {
            result.pictures[static_cast<std::size_t>((set - 1) * kFrameCount + frame - 1)] =
                ImageOfFrame(talk.PictureStore.frameData(set, frame));
        }
    }
    return result;
}

LiveView::LiveView(SoundCapture& capture, const TalkPictures& pictures,
                   draft::DraftSettings settings, QWidget* parent)
    : QWidget(parent),
      capture_(capture),
      source_(pictures),
      keyed_(pictures.pictures),
      settings_(settings) {
    // Opaque painting fits paintEvent, which covers every pixel with the margin or the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    poller_.setTimerType(Qt::PreciseTimer);
    poller_.setInterval(kPollMs);
    connect(&poller_, &QTimer::timeout, this, [this] { poll(); });
    fitWindow();
}

LiveView::~LiveView() {
    poller_.stop();
    capture_.stop();
}

Result<> LiveView::start(const std::string& device) {
    poller_.stop();
    device_ = device;
    Result<> started = Failure("no rate to capture at");
    // Tries kCaptureRates from last to first and keeps the first that opens. When none opens,
    // `started` holds the last failure.
    for (auto rate = std::rbegin(kCaptureRates); rate != std::rend(kCaptureRates); ++rate) {
        started = capture_.start(device, *rate);
        if (started.ok()) {
            break;
        }
    }
    // The mouth and the open state are cleared, so nothing decided for the previous device carries
    // over.
    mouth_.reset();
    open_ = false;
    closedFrames_ = 0;
    if (!started.ok()) {
        problem_ = QStringLiteral("The microphone cannot be opened: %1.")
                       .arg(QString::fromStdString(started.error()));
        update();
        return started;
    }
    problem_.clear();
    // The mouth is made at the rate the capture actually opened at.
    mouth_.emplace(capture_.rate(), settings_);
    poller_.start();
    update();
    return {};
}

void LiveView::poll() {
    // incoming_ and floats_ are reused between polls, so a poll allocates only when a larger batch
    // arrives.
    incoming_.clear();
    capture_.take(incoming_);
    if (!incoming_.empty()) {
        floats_.resize(incoming_.size());
        std::transform(incoming_.begin(), incoming_.end(), floats_.begin(),
                       [](std::int16_t value) { return static_cast<float>(value) / 32768.0F; });
        mouth_->push(floats_);
        // The mouth at the newest sound, not at the last tick decided: a tick's end and the
        // lookahead sooner. The view keeps nothing, so a decision that changes later costs nothing.
        // It opens at once, and closes once the sound has said closed for kCloseAfterMs, so that
        // a verdict that wavers for 10 ms within a syllable does not blink the mouth.
        const bool open = mouth_->openNow();
        // closedFrames_ counts samples taken since the last open verdict. At 48000 Hz the limit is
        // 48000 * 20 / 1000 = 960 samples.
        closedFrames_ = open ? 0 : closedFrames_ + static_cast<std::int64_t>(incoming_.size());
        const bool show =
            open || (open_ && closedFrames_ < static_cast<std::int64_t>(capture_.rate()) *
                                                  kCloseAfterMs / 1000);
        if (show != open_) {
            open_ = show;
            // Painted now rather than at the next turn of the event loop: each poll counts.
            repaint();
        }
    }
    // A lost capture stops polling and shows a notice. A device chosen from the context menu
    // starts it again.
    if (capture_.lost()) {
        poller_.stop();
        open_ = false;
        problem_ = QStringLiteral(
            "The microphone stopped delivering (right-click to choose it "
            "again).");
        update();
    }
}

const QImage& LiveView::current() const {
    const Sample sample = shown();
    // The set is clamped to the talk's sets. The index is (set - 1) * kFrameCount + picture - 1,
    // with the picture counted from 1.
    const int set = std::clamp(sample.set, 1, source_.sets);
    return keyed_[static_cast<std::size_t>((set - 1) * kFrameCount +
                                           static_cast<int>(sample.picture) - 1)];
}

void LiveView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int side = doubled_ ? 2 * kPictureSide : kPictureSide;
    // Centred: a 500-pixel-wide view with a 400-pixel picture puts it at x = 50.
    const QRect target((width() - side) / 2, (height() - side) / 2, side, side);
    const QColor margin = key_.value_or(kMarginColour);
    // Only the region around the picture is filled, so no pixel is painted twice.
    const QRegion around = QRegion(rect()).subtracted(target);
    for (const QRect& part : around) {
        painter.fillRect(part, margin);
    }
    // With smoothing off, the doubled picture keeps hard pixel edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, current());
    if (!problem_.isEmpty()) {
        painter.setPen(Qt::white);
        // A 40-pixel translucent band along the bottom carries the notice.
        const QRect band(0, height() - 40, width(), 40);
        painter.fillRect(band, QColor(0, 0, 0, 180));
        painter.drawText(band.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::TextWordWrap, problem_);
    }
}

void LiveView::closeEvent(QCloseEvent* event) {
    // The microphone is free as soon as the window goes, not once it is deleted.
    poller_.stop();
    capture_.stop();
    QWidget::closeEvent(event);
}

void LiveView::keyPressEvent(QKeyEvent* event) {
    // Auto-repeats are ignored, so holding a key acts once; keyReleaseEvent does the same for Z.
    if (event->isAutoRepeat()) {
        return;
    }
    const int key = event->key();
    if (key >= Qt::Key_1 && key <= Qt::Key_4) {
        // Digits beyond the talk's sets are ignored: with two sets, key 3 changes nothing.
        if (key - Qt::Key_0 <= source_.sets) {
            set_ = key - Qt::Key_0;
            repaint();
        }
    } else if (key == Qt::Key_Z) {
        held_ = true;
        repaint();
    } else if (key == Qt::Key_X) {
        setDoubled(!doubled_);
    } else if (key == Qt::Key_K) {
        chooseKeyColour();
    } else if (key == Qt::Key_Escape) {
        close();
    } else {
        QWidget::keyPressEvent(event);
    }
}

void LiveView::keyReleaseEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat() && event->key() == Qt::Key_Z) {
        held_ = false;
        repaint();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void LiveView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* doubled = menu.addAction(QStringLiteral("Picture \u00d72\tX"));
    doubled->setCheckable(true);
    doubled->setChecked(doubled_);
    connect(doubled, &QAction::triggered, this, [this](bool on) { setDoubled(on); });
    menu.addAction(QStringLiteral("Key colour\u2026\tK"), this, [this] { chooseKeyColour(); });
    QAction* none = menu.addAction(QStringLiteral("No key colour"), this,
                                   [this] { setKeyColour(std::nullopt); });
    none->setEnabled(key_.has_value());
    QMenu* devices = menu.addMenu(QStringLiteral("Microphone"));
    std::vector<std::string> names = capture_.devices();
    // An empty name comes first and stands for the default microphone; it is ticked when device_
    // is empty.
    names.insert(names.begin(), std::string());
    for (const std::string& name : names) {
        QAction* choice = devices->addAction(
            name.empty() ? QStringLiteral("The default microphone") : QString::fromStdString(name),
            this, [this, name] { static_cast<void>(start(name)); });
        choice->setCheckable(true);
        choice->setChecked(name == device_);
    }
    menu.addSeparator();
    menu.addAction(QStringLiteral("Close\tEscape"), this, [this] { close(); });
    menu.exec(event->globalPos());
}

void LiveView::setDoubled(bool doubled) {
    doubled_ = doubled;
    fitWindow();
    update();
}

void LiveView::setKeyColour(std::optional<QColor> colour) {
    key_ = colour;
    for (std::size_t i = 0; i < keyed_.size(); ++i) {
        // The keyed pictures are always rebuilt from the untouched sources, so removing the key
        // restores the originals.
        keyed_[i] = key_ ? Keyed(source_.pictures[i], *key_) : source_.pictures[i];
    }
    update();
}

void LiveView::chooseKeyColour() {
    // The dialog starts at the current key, or at green. A cancelled dialog gives an invalid
    // colour, and nothing changes.
    const QColor colour = QColorDialog::getColor(key_.value_or(QColor(0, 255, 0)), this,
                                                 QStringLiteral("Key colour"));
    if (colour.isValid()) {
        setKeyColour(colour);
    }
}

void LiveView::fitWindow() {
    const int side = doubled_ ? 2 * kPictureSide : kPictureSide;
    setMinimumSize(side, side);
    // The view first grows to at least the picture's side. When not doubled, it is then set to
    // exactly that side, shrinking back from the doubled size.
    resize(std::max(width(), side), std::max(height(), side));
    if (!doubled_) {
        resize(side, side);
    }
}

}  // namespace mumblo::studio
